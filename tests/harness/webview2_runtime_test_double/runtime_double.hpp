// A test double of the WebView2 runtime's client DLL (EmbeddedBrowserWebView.dll), for
// the Wine tests: no real runtime can exist there. It is registered in the test prefix
// the way an installed runtime is, and records what the program hands it.
//
// Its objects are built from raw vtables with the slot numbers and IIDs written here
// from the platform notes, independently of the program's own declarations, so a slot
// or IID mistake on either side shows up as a wrong call in the record.
//
// It refuses what the real runtime refuses, and writes each such fault as a line of
// <record>.com, which the tests fail on:
// - reference counts: every object it hands out is counted under its interface's name
//   from zero; a release below zero is "over_release", a call on an object released to
//   zero is "call_after_release" (the real runtime would have freed it), and at the
//   process's end "checked N" is followed by a "leak" line for every object still held.
//   It holds the program's handlers and options as the runtime does (handlers until their
//   remove_ or the controller's Close, options until the environment is created) and
//   balances its own references on them;
// - asynchrony: completion handlers and events run from a hidden message window of the
//   thread that created the environment, one per posted message, never inside the call
//   that caused them, so the program must pump messages to see them;
// - AddScriptToExecuteOnDocumentCreated applies to the documents of navigations begun after
//   its completion handler ran; a document created before is "document_without_scripts";
// - threads: the environment is refused on a thread without a single-threaded apartment
//   (CO_E_NOTINITIALIZED or RPC_E_CHANGED_MODE); every other call from another thread fails
//   with RPC_E_WRONG_THREAD ("wrong_thread"); after the controller's Close the web view's
//   objects answer ERROR_INVALID_STATE ("call_after_close"); closing the controller after
//   its parent window is gone is "controller_closed_after_its_window";
// - the environment completion hands over the object's IUnknown, not its
//   ICoreWebView2Environment pointer: using it without QueryInterface is a fault;
// - navigations: NavigationStarting for the address, then again with IsRedirected for each
//   redirect; a cancel at any step leaves the current document and completes the navigation
//   with IsSuccess FALSE and OPERATION_CANCELED (14), as Microsoft documents for a navigation
//   the app cancelled; otherwise ContentLoading (IsErrorPage FALSE) and NavigationCompleted
//   (IsSuccess TRUE, status 0), in the order Microsoft gives, both with the navigation's id;
// - failed loads: an address the test makes fail (QUILLORY_WV2_DOUBLE_FAILING, the page event
//   fail) passes NavigationStarting, then gets ContentLoading with IsErrorPage TRUE and
//   NavigationCompleted with IsSuccess FALSE and the chosen COREWEBVIEW2_WEB_ERROR_STATUS.
//   Guessed: the runtime's error page keeps the failed address as the document (get_Source
//   answers it), the runtime's reload keys load that address again (the page event reload),
//   and every event of one navigation comes in one turn of the message loop;
// - ICoreWebView2_19's MemoryUsageTargetLevel is stored and recorded; nothing is suspended;
// - ICoreWebView2_24's NotificationReceived, raised on request (the page event notification):
//   its args answer SenderOrigin (the document's address; a guess at its origin's form) and
//   Handled; a notification object, a deferral and the runtime's own notification are not
//   modelled. How long the program's handler took is recorded: the page's script waits for it.
// Beyond the runtime, for tests that must see what the program does to its window: with
// QUILLORY_WV2_DOUBLE_WATCH_FLASH set, the program's own import of FlashWindowEx is pointed at
// a recorder (which calls through), as Shell_NotifyIconW's with QUILLORY_WV2_DOUBLE_WATCH_NOTICES
// (the notices of the program's own), and page events minimise, restore, hide and show the window
// and bring another window, or the window, to the foreground.
// - process failures (ProcessFailed, raised on request): for a browser process exit every
//   object of the web view is dead before the program's handler is invoked, as the real
//   runtime has lost its browser process when it reports it: from inside the handler on,
//   every call on them answers ERROR_INVALID_STATE ("call_after_browser_exit"). The double
//   lets go of the program's handlers then too, keeping only the ProcessFailed handler (and
//   the sender and args) for the report's own call; when the program then makes a new environment,
//   every object of the dead one must have been released by it ("dead_object_held"
//   otherwise), and the objects start again for the new web view;
// - ExecuteScript: a null script is refused with E_INVALIDARG (a guess: Microsoft's reference
//   does not say); otherwise nothing is run, and the completion handler (if any) is invoked
//   through the queue above with S_OK (or QUILLORY_WV2_DOUBLE_SCRIPT_FAIL's code) and, as its
//   result, the script itself when it is a number literal, else "null" (a guess for what the
//   double cannot run); one held back on request (hold_scripts) comes only when the test lets
//   it go, and one still held at the controller's Close never comes (a guess: the reference
//   does not say what a closed web view does with them). A hung renderer's completions are
//   not held by themselves: a test that reports a hang holds them too;
// - a renderer reported unresponsive holds what the user typed: a Navigate before the renderer
//   is replaced (a crash, a browser exit) is "reload_without_the_user" unless the user chose
//   Reload in the program's question (the page event hang_answer reload).
// What it cannot model: a browser process beyond its ProcessFailed reports, real pages,
// frames and their navigations, the runtime's own dialogs (script dialogs, the print preview,
// permission prompts: a close of the window while one is up is not tried here), timing and
// races with the browser process, the program's own objects'
// counts (it sees only its references to them), the identity rules of every interface
// beyond the ones above, and any behaviour the platform notes do not describe. Of downloads:
// a real transfer (its pace, its network errors other than the interrupt event), a real disk's
// free space (a fake one, through the program's import, or none), the runtime's own download
// interface and progress events, what Cancel does to the partial file, whether the runtime
// writes under a temporary name first, downloads going on after a browser process exit, and
// whether a user's click on a download link raises NavigationStarting first.
// It runs no page script, requests no document or sub-resource through WebResourceRequested
// (so no response of the program can redirect a navigation), holds one handler per event
// (a later add_ replaces the earlier one) and takes no keyboard or mouse input. It says so to
// a program that asks (the field test, which then skips what depends on these) through its
// export QuilloryRuntimeTestDoubleLimits. The controller's ZoomFactor is always 1.
//
// Environment (all optional):
//   QUILLORY_WV2_DOUBLE_RECORD       file the record lines are appended to (UTF-8)
//   QUILLORY_WV2_DOUBLE_NAVIGATIONS  file of addresses to raise NavigationStarting for
//                                    after the start address, one a line; "\uD800"-style
//                                    escapes stand for single UTF-16 code units; "A -> B"
//                                    is a navigation to A redirected to B
//   QUILLORY_WV2_DOUBLE_SCRIPT_FAIL  hex HRESULT every script's completion carries
//   QUILLORY_WV2_DOUBLE_FAIL         hex HRESULT the environment creation completes with
//   QUILLORY_WV2_DOUBLE_QUIT         set: a quit message reaches the thread before the
//                                    environment is ready
//   QUILLORY_WV2_DOUBLE_PASSIVE      set: after the navigations leave the window alone (no
//                                    resize, focus change or close)
//   QUILLORY_WV2_DOUBLE_SWITCH_THEME set: switch the user's app mode to dark and tell
//                                    the window, as Windows does, before the end
//   QUILLORY_WV2_DOUBLE_PAGE_EVENTS  file of page events to raise after the navigations,
//                                    one a line, fields separated by tabs ({key} stands for
//                                    the key in the bridge script the program added):
//                                      request METHOD URI HEADERS BODY  (HEADERS "Name: value"
//                                        joined by "|"; BODY text:T, repeat:N, unreadable, none)
//                                      message SOURCE string:T | json:T
//                                      new_window URI
//                                      download PATH [TOTAL [SENDS CHUNK]]  (TOTAL: the
//                                        size the download declares, none: -1; SENDS: the
//                                        bytes the server sends, or endless, CHUNK of them
//                                        written every 20 ms; without SENDS nothing runs;
//                                        the operation's Uri is the document's address with
//                                        "#download-INDEX", a guess)
//                                      interrupt INDEX  (the running download of page event
//                                        INDEX fails, as a broken connection ends it)
//                                      user_download ADDRESS PATH [TOTAL [SENDS CHUNK]]  (the
//                                        user clicks a link to ADDRESS, an attachment:
//                                        NavigationStarting with IsUserInitiated TRUE, then,
//                                        unless cancelled, DownloadStarting with that Uri.
//                                        Whether a real <a download> click raises
//                                        NavigationStarting first is not known from
//                                        Microsoft's reference)
//                                      close
//                                      process_failed KIND  (the kind's number; 0 is the
//                                        browser process: the later steps wait until the
//                                        program's new web view navigates)
//                                      sleep MS  (the thread stands still, as a busy
//                                        browser would keep it)
//                                      pump MS  (the thread's messages are dispatched for that
//                                        long, its timers' included, as an idle browser leaves it)
//                                      wm_close  (the window manager's close: WM_CLOSE
//                                        posted to the program's window, whatever is shown on it)
//                                      wait MS  (the next step comes that long after, from a
//                                        thread timer: meanwhile the program's own loops run,
//                                        a dialog's included)
//                                      window minimize|restore  (the user minimises the
//                                        program's window, or restores it)
//                                      hang_question  (records whether the program's question
//                                        "Quillory isn't responding" is shown)
//                                      hang_answer wait|reload  (the user presses that button
//                                        of the question)
//                                      question TITLE  (records whether a window of that title,
//                                        the program's own question, is shown)
//                                      answer TITLE BUTTON  (the user presses that button of it)
//                                      hold_scripts  (ExecuteScript's completions are held
//                                        back from then on, as a renderer that does not run
//                                        leaves them)
//                                      release_scripts  (the held ones come, in order, and
//                                        later ones are no longer held)
//                                      fail ADDRESS STATUS COUNT  (the next COUNT navigations of
//                                        ADDRESS fail with that WebErrorStatus number)
//                                      reload  (the runtime's reload keys: the document again)
//                                      notification  (the page shows one)
//                                      window minimize|restore|hide|show  (the user minimises
//                                        the program's window, restores, hides or shows it)
//                                      foreground other|window  (another top-level window of
//                                        the process, or the program's, comes to the front)
//   QUILLORY_WV2_DOUBLE_FAILING      file of failing addresses from the start, one a line:
//                                    ADDRESS, STATUS and COUNT separated by tabs, as fail
//   QUILLORY_WV2_DOUBLE_WATCH_FLASH  set: FlashWindowEx calls of the program are recorded
//   QUILLORY_WV2_DOUBLE_WATCH_NOTICES set: Shell_NotifyIconW calls of the program are recorded
//   QUILLORY_WV2_DOUBLE_DISK         "SIZE AVAILABLE" in bytes: the fake disk the program's
//                                    GetDiskFreeSpaceExW answers for, whatever the folder
//   QUILLORY_WV2_DOUBLE_FAIL_AGAIN   hex HRESULT the environment creations after a browser
//                                    process exit complete with
//   QUILLORY_WV2_DOUBLE_SETTINGS     highest ICoreWebView2Settings interface offered (1..9,
//                                    default 9), as an older runtime would
//   QUILLORY_WV2_DOUBLE_CONTROLLER   highest ICoreWebView2Controller interface offered (1..4,
//                                    default 4); 4 has the external-drop switch
//   QUILLORY_WV2_DOUBLE_HIDE_LIMITS  set: QuilloryRuntimeTestDoubleLimits answers nothing
//   QUILLORY_WV2_DOUBLE_WEBVIEW      highest ICoreWebView2 interface offered (13..24, default
//                                    24); 19 has the memory level, 22 the filter with request
//                                    source kinds, 24 NotificationReceived
// Each script the program adds is written next to the record as <record>.script<N>.
//
// ---- record grammar ----
// Every line of the record (tests/harness/runtime_double.py reads this list): its kind, then
// its fields in this order, separated by spaces. UPPER is a positional field of one word,
// UPPER? one that may be missing, UPPER+ one of text that may hold spaces, name= a named field
// (present or not), and UPPER... takes the rest of the line. A named field's value, and an
// UPPER+ one's, end at the next space when a positional field follows, else at the first
// " name=" of a later named field, so text with spaces is kept whole. Text is written by
// field(); a named or UPPER+ field at the end of a line takes whatever is left.
//   entry module= check_running_instance= runtime_type= user_data_folder=
//   entry_refused HR
//   options STATE
//   options_interface_missing LEVEL
//   option NAME VALUE...
//   load_by_name NAME PATH...
//   environment_completed RESULT
//   browser_process_started
//   browser_process_exited
//   create_controller parent_is_window=
//   controller_close
//   put_is_visible VALUE
//   put_bounds LEFT TOP RIGHT BOTTOM
//   parent_client LEFT TOP RIGHT BOTTOM
//   move_focus REASON
//   notify_parent_window_position_changed
//   put_allow_external_drop VALUE
//   get_profile
//   preferred_color_scheme VALUE
//   setting NAME VALUE...
//   memory_usage_target_level level=
//   add_script INDEX handler=
//   script_completed INDEX HR
//   execute_script handler= SCRIPT...
//   execute_script_held INDEX
//   execute_script_completed INDEX HR
//   execute_script_dropped INDEX
//   scripts_held INDEX
//   scripts_released INDEX
//   add_web_resource_requested_filter URI CONTEXT
//   add_web_resource_requested_filter_with_source_kinds URI CONTEXT KINDS
//   add_navigation_starting COUNT
//   remove_navigation_starting TOKEN
//   add_frame_navigation_starting
//   add_EVENT PROBLEM?           (EVENT: each of kEventNames)
//   remove_EVENT TOKEN
//   navigate URI+ at=
//   navigation_unwatched URI+
//   navigation_starting URI+ hr= cancel= redirected= user=
//   content_loading ID error_page=
//   navigation_completed ID success= status= document=
//   raise INDEX EVENT
//   unknown_page_event EVENT
//   resource_response INDEX hr= STATE? status= reason= headers= body=
//   web_message INDEX STATE? hr=
//   new_window INDEX STATE? hr= handled=
//   download INDEX STATE? hr= handled= cancel= path=
//   download_cancelled INDEX received= available=
//   download_cancel_ignored INDEX state=
//   download_interrupted INDEX reason= received= event=
//   download_completed INDEX received=
//   download_deferral_completed INDEX cancel= path=
//   download_deferral_dropped INDEX
//   question INDEX shown=
//   answer INDEX BUTTON clicked=
//   disk_space available=
//   notify_icon message= window= flags= title= text=
//   window_close INDEX STATE? hr=
//   process_failed INDEX kind= STATE? hr=
//   wm_close INDEX
//   hang_question INDEX shown=
//   hang_answer INDEX ANSWER clicked=
//   pumped INDEX
//   slept INDEX
//   fail INDEX URI+ status= count=
//   notification INDEX STATE? hr= handled= ms=
//   window INDEX ACTION done= iconic=
//   foreground INDEX WHICH is_foreground=
//   flash_window window= flags= count= timeout= foreground=
//   moving
//   moved
//   focus_given
//   theme_switching
//   theme_switched
//   done
//   queue_post_failed
//   unimplemented OBJECT SLOT
// ---- end of the record grammar ----
// The faults in <record>.com are whole lines, compared as they are: call_after_release,
// over_release, wrong_thread, call_after_close, call_after_browser_exit, dead_object_held,
// document_without_scripts, reload_without_the_user, controller_closed_after_its_window,
// environment_used_without_query_interface, deferral_completed_twice, and at the end "checked N" and "leak"
// lines.
//
// The double is one DLL built from the files of this folder, one section each; this header
// holds what they share.
#pragma once

#include <windows.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace runtime_double {

// ---- record ----

std::wstring env(const wchar_t* name);
// The record's lines (the grammar above) and the faults' lines, through one writer.
void record(const std::string& line);
void fault(const std::string& line);
std::string field(const wchar_t* text);
// Milliseconds since the double was loaded (monotonic), for the record's times.
std::string now_ms();

// ---- COM plumbing by slot number ----

using Fn = void (*)();

template <class F>
Fn fn(F f) {
  return reinterpret_cast<Fn>(f);
}

// Every object the double makes is counted under its interface's name. A count that would
// go below zero is an over-release; an object released to zero gets a vtable whose every
// slot reports the call (a real runtime would have freed it) until a getter hands it out
// again; on_zero lets go of what the object itself holds.
struct Object {
  const Fn* vtbl;
  LONG refs;
  const char* name = nullptr;
  const Fn* live = nullptr;
  void (*on_zero)(Object*) = nullptr;
};

template <class R, class... A>
R call(void* object, int slot, A... args) {
  const Fn* vtbl = *static_cast<const Fn* const*>(object);
  return reinterpret_cast<R(STDMETHODCALLTYPE*)(void*, A...)>(vtbl[slot])(object, args...);
}

ULONG add_ref(void* o);
ULONG release(void* o);
inline constexpr GUID kIUnknown = {
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// IIDs as the notes give them.
inline constexpr GUID kEnvironment = {
    0xB96D755E, 0x0319, 0x4E92, {0xA2, 0x96, 0x23, 0x43, 0x6F, 0x46, 0xA1, 0xFC}};

inline constexpr GUID kProfile = {
    0x79110AD3, 0xCD5D, 0x4373, {0x8B, 0xC3, 0xC6, 0x06, 0x58, 0xF1, 0x7A, 0x5F}};

inline constexpr GUID kNavigationArgs = {
    0x5B495469, 0xE119, 0x438A, {0x9B, 0x18, 0x76, 0x04, 0xF2, 0x5F, 0x2E, 0x49}};

// ICoreWebView2Controller, 2, 3, 4.
inline constexpr std::array<GUID, 4> kControllerChain = {{
    {0x4D00C0D1, 0x9434, 0x4EB6, {0x80, 0x78, 0x86, 0x97, 0xA5, 0x60, 0x33, 0x4F}},
    {0xC979903E, 0xD4CA, 0x4228, {0x92, 0xEB, 0x47, 0xEE, 0x3F, 0xA9, 0x6E, 0xAB}},
    {0xF9614724, 0x5D2B, 0x41DC, {0xAE, 0xF7, 0x73, 0xD6, 0x2B, 0x51, 0x54, 0x3B}},
    {0x97D418D5, 0xA426, 0x4E49, {0xA1, 0x51, 0xE1, 0xA1, 0x0F, 0x32, 0x7D, 0x9E}},
}};

inline constexpr std::array<GUID, 8> kOptions = {{
    {0x2FDE08A8, 0x1E9A, 0x4766, {0x8C, 0x05, 0x95, 0xA9, 0xCE, 0xB9, 0xD1, 0xC5}},
    {0xFF85C98A, 0x1BA7, 0x4A6B, {0x90, 0xC8, 0x2B, 0x75, 0x2C, 0x89, 0xE9, 0xE2}},
    {0x4A5C436E, 0xA9E3, 0x4A2E, {0x89, 0xC3, 0x91, 0x0D, 0x35, 0x13, 0xF5, 0xCC}},
    {0xAC52D13F, 0x0D38, 0x475A, {0x9D, 0xCA, 0x87, 0x65, 0x80, 0xD6, 0x79, 0x3E}},
    {0x0AE35D64, 0xC47F, 0x4464, {0x81, 0x4E, 0x25, 0x9C, 0x34, 0x5D, 0x15, 0x01}},
    {0x57D29CC3, 0xC84F, 0x42A0, {0xB0, 0xE2, 0xEF, 0xFB, 0xD5, 0xE1, 0x79, 0xDE}},
    {0xC48D539F, 0xE39F, 0x441C, {0xAE, 0x68, 0x1F, 0x66, 0xE5, 0x70, 0xBD, 0xC5}},
    {0x7C7ECF51, 0xE918, 0x5CAF, {0x85, 0x3C, 0xE9, 0xA2, 0xBC, 0xC2, 0x77, 0x75}},
}};

inline constexpr std::array<GUID, 9> kSettings = {{
    {0xE562E4F0, 0xD7FA, 0x43AC, {0x8D, 0x71, 0xC0, 0x51, 0x50, 0x49, 0x9F, 0x00}},
    {0xEE9A0F68, 0xF46C, 0x4E32, {0xAC, 0x23, 0xEF, 0x8C, 0xAC, 0x22, 0x4D, 0x2A}},
    {0xFDB5AB74, 0xAF33, 0x4854, {0x84, 0xF0, 0x0A, 0x63, 0x1D, 0xEB, 0x5E, 0xBA}},
    {0xCB56846C, 0x4168, 0x4D53, {0xB0, 0x4F, 0x03, 0xB6, 0xD6, 0x79, 0x6F, 0xF2}},
    {0x183E7052, 0x1D03, 0x43A0, {0xAB, 0x99, 0x98, 0xE0, 0x43, 0xB6, 0x6B, 0x39}},
    {0x11CB3ACD, 0x9BC8, 0x43B8, {0x83, 0xBF, 0xF4, 0x07, 0x53, 0x71, 0x4F, 0x87}},
    {0x488DC902, 0x35EF, 0x42D2, {0xBC, 0x7D, 0x94, 0xB6, 0x5C, 0x4B, 0xC4, 0x9C}},
    {0x9E6B0E8F, 0x86AD, 0x4E81, {0x81, 0x47, 0xA9, 0xB5, 0xED, 0xB6, 0x86, 0x50}},
    {0x0528A73B, 0xE92D, 0x49F4, {0x92, 0x7A, 0xE5, 0x47, 0xDD, 0xDA, 0xA3, 0x7D}},
}};

inline constexpr GUID kResourceRequestedArgs = {
    0x453E667F, 0x12C7, 0x49D4, {0xBE, 0x6D, 0xDD, 0xBE, 0x79, 0x56, 0xF5, 0x7A}};

inline constexpr GUID kResourceRequest = {
    0x97055CD4, 0x512C, 0x4264, {0x8B, 0x5F, 0xE3, 0xF4, 0x46, 0xCE, 0xA6, 0xA5}};

inline constexpr GUID kResourceResponse = {
    0xAAFCC94F, 0xFA27, 0x48FD, {0x97, 0xDF, 0x83, 0x0E, 0xF7, 0x5A, 0xAE, 0xC9}};

inline constexpr GUID kRequestHeaders = {
    0xE86CAC0E, 0x5523, 0x465C, {0xB5, 0x36, 0x8F, 0xB9, 0xFC, 0x8C, 0x8C, 0x60}};

inline constexpr GUID kMessageArgs = {
    0x0F99A40C, 0xE962, 0x4207, {0x9E, 0x92, 0xE3, 0xD5, 0x42, 0xEF, 0xF8, 0x49}};

inline constexpr GUID kNewWindowArgs = {
    0x34ACB11C, 0xFC37, 0x4418, {0x91, 0x32, 0xF9, 0xC2, 0x1D, 0x1E, 0xAF, 0xB9}};

inline constexpr GUID kDownloadArgs = {
    0xE99BBE21, 0x43E9, 0x4544, {0xA7, 0x32, 0x28, 0x27, 0x64, 0xEA, 0xFA, 0x60}};

inline constexpr GUID kDownloadOperation = {
    0x3D6B6CF2, 0xAFE1, 0x44C7, {0xA9, 0x95, 0xC6, 0x51, 0x17, 0x71, 0x43, 0x36}};

inline constexpr GUID kDeferral = {
    0xC10E7F7B, 0xB585, 0x46F0, {0xA6, 0x23, 0x8B, 0xEF, 0xBF, 0x3E, 0x4E, 0xE0}};

inline constexpr GUID kStream = {
    0x0000000C, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// The handler interfaces the program must implement, by event.
inline constexpr GUID kResourceRequestedHandler = {
    0xAB00B74C, 0x15F1, 0x4646, {0x80, 0xE8, 0xE7, 0x63, 0x41, 0xD2, 0x5D, 0x71}};

inline constexpr GUID kMessageHandler = {
    0x57213F19, 0x00E6, 0x49FA, {0x8E, 0x07, 0x89, 0x8E, 0xA0, 0x1E, 0xCB, 0xD2}};

inline constexpr GUID kNewWindowHandler = {
    0xD4C185FE, 0xC81C, 0x4989, {0x97, 0xAF, 0x2D, 0x3F, 0xA7, 0xAB, 0x56, 0x51}};

inline constexpr GUID kDownloadHandler = {
    0xEFEDC989, 0xC396, 0x41CA, {0x83, 0xF7, 0x07, 0xF8, 0x45, 0xA5, 0x57, 0x24}};

inline constexpr GUID kCloseHandler = {
    0x5C19E9E0, 0x092F, 0x486B, {0xAF, 0xFA, 0xCA, 0x82, 0x31, 0x91, 0x30, 0x39}};

inline constexpr GUID kProcessFailedHandler = {
    0x79E0AEA4, 0x990B, 0x42D9, {0xAA, 0x1D, 0x0F, 0xCC, 0x2E, 0x5B, 0xC7, 0xF1}};

inline constexpr GUID kProcessFailedArgs = {
    0x8155A9A4, 0x1474, 0x4A86, {0x8C, 0xAE, 0x15, 0x1B, 0x0F, 0xA6, 0xB8, 0xCA}};

inline constexpr GUID kContentLoadingHandler = {
    0x364471E7, 0xF2BE, 0x4910, {0xBD, 0xBA, 0xD7, 0x20, 0x77, 0xD5, 0x1C, 0x4B}};

inline constexpr GUID kContentLoadingArgs = {
    0x0C8A1275, 0x9B6B, 0x4901, {0x87, 0xAD, 0x70, 0xDF, 0x25, 0xBA, 0xFA, 0x6E}};

inline constexpr GUID kNavigationCompletedHandler = {
    0xD33A35BF, 0x1C49, 0x4F98, {0x93, 0xAB, 0x00, 0x6E, 0x05, 0x33, 0xFE, 0x1C}};

inline constexpr GUID kNavigationCompletedArgs = {
    0x30D68B7D, 0x20D9, 0x4752, {0xA9, 0xCA, 0xEC, 0x84, 0x48, 0xFB, 0xB5, 0xC1}};

inline constexpr GUID kNotificationHandler = {
    0x89C5D598, 0x8788, 0x423B, {0xBE, 0x97, 0xE6, 0xE0, 0x1C, 0x0F, 0x9E, 0xE3}};

inline constexpr GUID kNotificationArgs = {
    0x1512DD5B, 0x5514, 0x4F85, {0x88, 0x6E, 0x21, 0xC3, 0xA4, 0xC9, 0xCF, 0xE6}};

bool same(const GUID& a, const GUID& b);
// A slot this double does not implement: the call is recorded, so a test sees it.
template <int Kind, int Slot>
HRESULT STDMETHODCALLTYPE unimplemented(void*) {
  static const char* const kinds[] = {"environment",
                                      "controller",
                                      "webview",
                                      "profile",
                                      "navigation_args",
                                      "settings",
                                      "resource_args",
                                      "resource_request",
                                      "request_headers",
                                      "resource_response",
                                      "message_args",
                                      "new_window_args",
                                      "download_args",
                                      "stream",
                                      "process_failed_args",
                                      "content_loading_args",
                                      "navigation_completed_args",
                                      "notification_args",
                                      "download_operation",
                                      "deferral"};
  record(std::string("unimplemented ") + kinds[Kind] + " " + std::to_string(Slot));
  return E_NOTIMPL;
}

template <int Kind, std::size_t N, std::size_t... I>
std::array<Fn, N> unimplemented_table(std::index_sequence<I...>) {
  return {fn(&unimplemented<Kind, static_cast<int>(I)>)...};
}

// ---- reference counts, threads and faults ----

std::vector<Object*>& tracked();
Object* track(Object* o, const char* name);
const char* name_of(void* self);
ULONG STDMETHODCALLTYPE object_add_ref(void* self);
ULONG STDMETHODCALLTYPE object_release(void* self);
void* hand_out(Object* o);
extern DWORD g_ui_thread;
extern bool g_closed;
extern bool g_browser_exited;
bool closes_with_controller(void* self);
bool dies_with_browser(void* self);
template <auto F, class R, class... A>
R STDMETHODCALLTYPE guarded_call(void* self, A... a) {
  if (g_ui_thread != 0 && GetCurrentThreadId() != g_ui_thread) {
    fault(std::string("wrong_thread ") + name_of(self));
    return static_cast<R>(RPC_E_WRONG_THREAD);
  }
  if (g_closed && closes_with_controller(self)) {
    fault(std::string("call_after_close ") + name_of(self));
    return static_cast<R>(HRESULT_FROM_WIN32(ERROR_INVALID_STATE));
  }
  if (g_browser_exited && dies_with_browser(self)) {
    fault(std::string("call_after_browser_exit ") + name_of(self));
    return static_cast<R>(HRESULT_FROM_WIN32(ERROR_INVALID_STATE));
  }
  return F(self, a...);
}

template <auto F, class R, class... A>
Fn make_guarded(R(STDMETHODCALLTYPE*)(void*, A...)) {
  return fn(&guarded_call<F, R, A...>);
}

template <auto F>
Fn guarded() {
  return make_guarded<F>(F);
}

template <int Kind, std::size_t N, class Accepts>
std::array<Fn, N> vtable(Accepts accepts_iid_fn, std::initializer_list<std::pair<int, Fn>> slots) {
  auto t = unimplemented_table<Kind, N>(std::make_index_sequence<N>{});
  t[0] = accepts_iid_fn;
  t[1] = fn(&object_add_ref);
  t[2] = fn(&object_release);
  for (const auto& [slot, f] : slots) t[static_cast<std::size_t>(slot)] = f;
  return t;
}

template <const GUID&... Iids>
HRESULT STDMETHODCALLTYPE query_single(void* self, REFIID riid, void** out) {
  if (same(riid, kIUnknown) || (same(riid, Iids) || ...)) {
    *out = self;
    object_add_ref(self);
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

std::size_t offered(const wchar_t* name, std::size_t fallback);
HRESULT STDMETHODCALLTYPE query_webview(void* self, REFIID riid, void** out);

// ---- deferred work, run from the program's message loop as the runtime's would be ----

extern HWND g_queue;
HWND make_queue_window();
void later(std::function<void()> work);

// ---- objects and navigations ----

extern Object g_environment, g_controller, g_webview, g_profile;
extern HWND g_parent;
extern void* g_navigation_handler;
extern int g_navigation_subscriptions;
LPWSTR task_copy(const std::wstring& s);
HRESULT STDMETHODCALLTYPE args_get_false(void*, BOOL* value);
// Scripts added by AddScriptToExecuteOnDocumentCreated, in order; a script applies to the
// documents of navigations begun after its completion handler ran.
struct Script {
  bool effective = false;
};

extern std::vector<Script> g_script_state;
extern std::wstring g_document;
std::string pending_scripts();
void raise_navigation(const std::vector<std::wstring>& chain, const std::string& missing_scripts);
// NavigationStarting with IsUserInitiated TRUE (navigation.cpp says what it guesses); true
// when the program let it go ahead.
bool raise_user_navigation(const std::wstring& address);
// Addresses whose next navigations fail, and with which status.
void fail_navigations(const std::wstring& address, int status, int count);
void read_failing_table();
std::wstring decode_line(const std::string& line);
std::vector<std::wstring> redirect_chain(const std::wstring& line);
std::vector<std::wstring> navigation_table();

// ---- the page environment: settings, scripts, the bridge's events and the page's requests ----

extern const std::array<Fn, 39> kSettingsVtbl;
extern Object g_settings;
// Request headers: 3 GetHeader, 5 Contains; names compare case-insensitively.
struct Headers {
  Object base;
  std::vector<std::pair<std::wstring, std::wstring>> items;
};

extern const std::array<Fn, 9> kHeadersVtbl;
extern const std::array<Fn, 14> kUnreadableStreamVtbl;
// Request: 3 get_Uri, 5 get_Method, 7 get_Content, 9 get_Headers.
struct Request {
  Object base;
  std::wstring uri, method;
  void* content;
  Headers* headers;
};

extern const std::array<Fn, 10> kRequestVtbl;
// Response, made by the environment's CreateWebResourceResponse (slot 4): 3 get_Content,
// 6 get_StatusCode, 8 get_ReasonPhrase.
struct Response {
  Object base;
  void* content;
  int status;
  std::wstring reason, headers;
};

extern const std::array<Fn, 10> kResponseVtbl;
HRESULT STDMETHODCALLTYPE environment_create_response(void*, void* content, int status, LPCWSTR reason,
                                                      LPCWSTR headers, void** response);
// WebResourceRequested's args: 3 get_Request, 4 get_Response, 5 put_Response, 7 get_ResourceContext.
struct ResourceArgs {
  Object base;
  Request* request;
  void* response;
};

extern const std::array<Fn, 8> kResourceArgsVtbl;
// WebMessageReceived's args: 3 get_Source, 4 get_WebMessageAsJson, 5 TryGetWebMessageAsString.
struct MessageArgs {
  Object base;
  std::wstring source, text;
  bool is_string;
};

extern const std::array<Fn, 7> kMessageArgsVtbl;
// NewWindowRequested's args: 3 get_Uri, 6 put_Handled, 7 get_Handled, 8 get_IsUserInitiated.
struct NewWindowArgs {
  Object base;
  std::wstring uri;
  BOOL handled;
};

extern const std::array<Fn, 13> kNewWindowArgsVtbl;
// DownloadStarting's args: 3 DownloadOperation, 4/5 Cancel, 6/7 ResultFilePath, 8/9 Handled.
// The operation (downloads.cpp) answers 12 TotalBytesToReceive (-1 when the download declares
// no size, as Microsoft's reference says), 13 BytesReceived, 15 ResultFilePath (the args' path,
// a guess: the reference does not say when the two agree), 16 State (COREWEBVIEW2_DOWNLOAD_STATE
// from Microsoft's reference: in progress 0, interrupted 1, completed 2) and 18 Cancel, which it
// counts. Once its DownloadStarting is over, a download given SENDS runs: every 20 ms (a thread
// timer, so only while the program dispatches messages) it writes CHUNK more bytes into a real
// file at the result path, created anew (Microsoft's reference says the runtime overwrites a
// file there), shared for reading only (a guess), by extending it (the bytes are zeros), and it
// is completed once SENDS bytes are there (never for "endless"). With QUILLORY_WV2_DOUBLE_DISK
// the program's own import of GetDiskFreeSpaceExW is pointed at a fake disk of that size and
// free space, less what the files the downloads wrote hold now (a removed file gives its
// space back): a write that does not fit interrupts the download, as a full disk would.
// Cancel ends a running download (interrupted, no more bytes written) and leaves its file as it
// is: the reference does not say whether the runtime removes a cancelled download's file, so
// the double leaves the worst case to the program. A Cancel of a download no longer in progress
// is recorded and answered S_OK (the reference names no refusal); one from inside
// DownloadStarting is allowed (a guess: the reference does not say) and the download then never
// runs. The progress events (BytesReceivedChanged, StateChanged and the others) are not
// modelled: the platform notes give no IIDs for their handlers. Whether a real download writes
// to the result path directly or to a temporary name first is not known from the reference.
struct DownloadOperation {
  Object base;
  INT64 total;
  int cancels;
  int index = 0;
  std::wstring path;  // where it writes
  std::wstring uri;   // 9 Uri
  INT64 sends = 0;    // what the server sends; -1: endless; 0: nothing runs
  INT64 chunk = 0;    // bytes written each tick
  INT64 received = 0;
  int state = 0;  // COREWEBVIEW2_DOWNLOAD_STATE
  HANDLE file = INVALID_HANDLE_VALUE;
};
struct Deferral;
struct DownloadArgs {
  Object base;
  std::wstring path;
  BOOL cancel, handled;
  DownloadOperation* operation;
  Deferral* deferral = nullptr;  // taken with 10 GetDeferral, until its Complete
};
// GetDeferral (10): one ICoreWebView2Deferral whose Complete (3) ends the event: the download
// waits until then (its path and Cancel are read then), and runs after it unless cancelled.
// Microsoft's reference says Complete "should only be run once for each deferral taken": a
// second is the fault deferral_completed_twice and answers E_UNEXPECTED (the code is a
// guess). A second GetDeferral on the same args hands out the same deferral (a guess). One
// never completed when the controller closes is recorded (download_deferral_dropped): the
// reference does not say what the runtime does with it.
HRESULT STDMETHODCALLTYPE download_get_deferral(void* self, void** value);
// After the event: the download runs now, or once its deferral completes.
void download_event_over(DownloadArgs* args);
// Starts the download's transfer once its DownloadStarting is over (downloads.cpp); the
// double's transfers stop when the controller closes.
void run_download(DownloadOperation* operation);
void stop_downloads();
// The page event interrupt: the running download of that page event fails (the network).
void interrupt_download(int index, int event);
// QUILLORY_WV2_DOUBLE_DISK: the fake disk the program's GetDiskFreeSpaceExW answers for.
void fake_disk_space();
// QUILLORY_WV2_DOUBLE_WATCH_NOTICES: the program's Shell_NotifyIconW calls are recorded.
void watch_notices();

extern const std::array<Fn, 22> kDownloadOperationVtbl;

extern const std::array<Fn, 11> kDownloadArgsVtbl;
// The web view's events: add_ checks that the handler answers its interface's IID.
enum PageEventKind {
  kResourceEvent,
  kMessageEvent,
  kNewWindowEvent,
  kDownloadEvent,
  kCloseEvent,
  kProcessFailedEvent,
  kContentLoadingEvent,
  kNavigationCompletedEvent,
  kNotificationEvent,
  kEventKinds
};

inline constexpr std::array<const char*, kEventKinds> kEventNames = {
    "web_resource_requested", "web_message_received",   "new_window_requested",
    "download_starting",      "window_close_requested", "process_failed",
    "content_loading",        "navigation_completed",   "notification_received"};

inline constexpr std::array<const GUID*, kEventKinds> kEventHandlerIids = {&kResourceRequestedHandler,
                                                                           &kMessageHandler,
                                                                           &kNewWindowHandler,
                                                                           &kDownloadHandler,
                                                                           &kCloseHandler,
                                                                           &kProcessFailedHandler,
                                                                           &kContentLoadingHandler,
                                                                           &kNavigationCompletedHandler,
                                                                           &kNotificationHandler};

extern std::array<void*, kEventKinds> g_handlers;
template <int E>
HRESULT STDMETHODCALLTYPE webview_add_event(void*, void* handler, INT64* token) {
  if (handler == nullptr || token == nullptr) return E_POINTER;
  void* probe = nullptr;
  const bool answers = call<HRESULT>(handler, 0, kEventHandlerIids[E], &probe) == S_OK;
  if (probe) release(probe);
  record(std::string("add_") + kEventNames[E] + (answers ? "" : " handler_without_its_iid"));
  add_ref(handler);
  if (g_handlers[E]) release(g_handlers[E]);
  g_handlers[E] = handler;
  *token = 100 + E;
  return S_OK;
}

template <int E>
HRESULT STDMETHODCALLTYPE webview_remove_event(void*, INT64 token) {
  record(std::string("remove_") + kEventNames[E] + " " + std::to_string(token));
  if (token == 100 + E && g_handlers[E]) {
    release(g_handlers[E]);
    g_handlers[E] = nullptr;
  }
  return S_OK;
}

extern std::string g_key;
std::string hr_text(HRESULT hr);
HRESULT invoke_event(int kind, void* args);
HRESULT STDMETHODCALLTYPE webview_add_script(void*, LPCWSTR script, void* handler);
HRESULT STDMETHODCALLTYPE webview_execute_script(void*, LPCWSTR script, void* handler);
// ExecuteScript's completions held back (true) or let go of, in order (false); dropped with
// their handlers when the controller closes.
void hold_scripts(bool hold);
void drop_held_scripts();
HRESULT STDMETHODCALLTYPE webview_add_filter(void*, LPCWSTR uri, int context);
HRESULT STDMETHODCALLTYPE webview_add_filter_with_source_kinds(void*, LPCWSTR uri, int context, UINT32 kinds);
HRESULT STDMETHODCALLTYPE webview_get_settings(void*, void** settings);

// ---- raising the page events ----

extern bool g_hang_running;
extern bool g_user_chose_reload;
extern std::shared_ptr<std::deque<std::function<void()>>> g_parked;
void run_in_turn(std::shared_ptr<std::deque<std::function<void()>>> steps);
void after_start(std::wstring start, std::string missing_scripts);

// ---- the web view, its profile, its controller and the environment ----

extern const std::array<Fn, 10> kProfileVtbl;
extern const std::array<Fn, 128> kWebViewVtbl;
// The program's own import of FlashWindowEx, recorded (QUILLORY_WV2_DOUBLE_WATCH_FLASH).
void watch_flash_window();
extern HWND g_front;  // the other window the page event foreground brings forward
void raise_window_action(int index, const std::vector<std::string>& f);
void raise_foreground(int index, const std::vector<std::string>& f);
extern const std::array<Fn, 38> kControllerVtbl;
extern Object g_environment_unknown;
extern const std::array<Fn, 8> kEnvironmentUnknownVtbl;
extern const std::array<Fn, 8> kEnvironmentVtbl;

}  // namespace runtime_double
