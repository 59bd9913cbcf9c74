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
//   redirect; a cancel at any step leaves the current document; NavigationCompleted (with
//   the resulting document) is recorded after.
// - process failures (ProcessFailed, raised on request): for a browser process exit every
//   object of the web view is dead before the program's handler is invoked, as the real
//   runtime has lost its browser process when it reports it: from inside the handler on,
//   every call on them answers ERROR_INVALID_STATE ("call_after_browser_exit"). The double
//   lets go of the program's handlers then too, keeping only the ProcessFailed handler (and
//   the sender and args) for the report's own call; when the program then makes a new environment,
//   every object of the dead one must have been released by it ("dead_object_held"
//   otherwise), and the objects start again for the new web view;
// - a renderer reported unresponsive holds what the user typed: a Navigate before the renderer
//   is replaced (a crash, a browser exit) is "reload_without_the_user" unless the user chose
//   Reload in the program's question (the page event hang_answer reload).
// What it cannot model: a browser process beyond its ProcessFailed reports, real pages,
// frames and their navigations, timing and races with the browser process, the program's own objects'
// counts (it sees only its references to them), the identity rules of every interface
// beyond the ones above, and any behaviour the platform notes do not describe.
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
//                                      download PATH
//                                      close
//                                      process_failed KIND  (the kind's number; 0 is the
//                                        browser process: the later steps wait until the
//                                        program's new web view navigates)
//                                      sleep MS  (the thread stands still, as a busy
//                                        browser would keep it)
//                                      pump MS  (the thread's messages are dispatched for that
//                                        long, its timers' included, as an idle browser leaves it)
//                                      hang_question  (records whether the program's question
//                                        "Quillory isn't responding" is shown)
//                                      hang_answer wait|reload  (the user presses that button
//                                        of the question)
//   QUILLORY_WV2_DOUBLE_FAIL_AGAIN   hex HRESULT the environment creations after a browser
//                                    process exit complete with
//   QUILLORY_WV2_DOUBLE_SETTINGS     highest ICoreWebView2Settings interface offered (1..9,
//                                    default 9), as an older runtime would
//   QUILLORY_WV2_DOUBLE_CONTROLLER   highest ICoreWebView2Controller interface offered (1..4,
//                                    default 4); 4 has the external-drop switch
//   QUILLORY_WV2_DOUBLE_HIDE_LIMITS  set: QuilloryRuntimeTestDoubleLimits answers nothing
//   QUILLORY_WV2_DOUBLE_WEBVIEW      highest ICoreWebView2 interface offered (13..22, default
//                                    22); 22 has the filter with request source kinds
// Each script the program adds is written next to the record as <record>.script<N>.
#include <windows.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// ---- record ----

std::wstring env(const wchar_t* name) {
  wchar_t buffer[4096];
  const DWORD n = GetEnvironmentVariableW(name, buffer, 4096);
  return n > 0 && n < 4096 ? std::wstring(buffer, n) : std::wstring();
}

void record(const std::string& line) {
  const std::wstring path = env(L"QUILLORY_WV2_DOUBLE_RECORD");
  if (path.empty()) return;
  FILE* f = _wfopen(path.c_str(), L"ab");
  if (f == nullptr) return;
  std::fwrite(line.data(), 1, line.size(), f);
  std::fputc('\n', f);
  std::fclose(f);
}

// Text as a record field: code units outside printable ASCII as \uXXXX.
std::string field(const wchar_t* text) {
  if (text == nullptr) return "(null)";
  std::string out;
  for (const wchar_t* p = text; *p; ++p) {
    if (*p >= 0x20 && *p < 0x7F) {
      out += static_cast<char>(*p);
    } else {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04X", static_cast<unsigned>(*p));
      out += esc;
    }
  }
  return out;
}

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
ULONG add_ref(void* o) {
  return call<ULONG>(o, 1);
}
ULONG release(void* o) {
  return call<ULONG>(o, 2);
}

constexpr GUID kIUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// IIDs as the notes give them.
constexpr GUID kEnvironment = {0xB96D755E, 0x0319, 0x4E92, {0xA2, 0x96, 0x23, 0x43, 0x6F, 0x46, 0xA1, 0xFC}};
constexpr GUID kProfile = {0x79110AD3, 0xCD5D, 0x4373, {0x8B, 0xC3, 0xC6, 0x06, 0x58, 0xF1, 0x7A, 0x5F}};
constexpr GUID kNavigationArgs = {
    0x5B495469, 0xE119, 0x438A, {0x9B, 0x18, 0x76, 0x04, 0xF2, 0x5F, 0x2E, 0x49}};
constexpr std::array<GUID, 22> kWebViewChain = {{
    {0x76ECEACB, 0x0462, 0x4D94, {0xAC, 0x83, 0x42, 0x3A, 0x67, 0x93, 0x77, 0x5E}},
    {0x9E8F0CF8, 0xE670, 0x4B5E, {0xB2, 0xBC, 0x73, 0xE0, 0x61, 0xE3, 0x18, 0x4C}},
    {0xA0D6DF20, 0x3B92, 0x416D, {0xAA, 0x0C, 0x43, 0x7A, 0x9C, 0x72, 0x78, 0x57}},
    {0x20D02D59, 0x6DF2, 0x42DC, {0xBD, 0x06, 0xF9, 0x8A, 0x69, 0x4B, 0x13, 0x02}},
    {0xBEDB11B8, 0xD63C, 0x11EB, {0xB8, 0xBC, 0x02, 0x42, 0xAC, 0x13, 0x00, 0x03}},
    {0x499AADAC, 0xD92C, 0x4589, {0x8A, 0x75, 0x11, 0x1B, 0xFC, 0x16, 0x77, 0x95}},
    {0x79C24D83, 0x09A3, 0x45AE, {0x94, 0x18, 0x48, 0x7F, 0x32, 0xA5, 0x87, 0x40}},
    {0xE9632730, 0x6E1E, 0x43AB, {0xB7, 0xB8, 0x7B, 0x2C, 0x9E, 0x62, 0xE0, 0x94}},
    {0x4D7B2EAB, 0x9FDC, 0x468D, {0xB9, 0x98, 0xA9, 0x26, 0x0B, 0x5E, 0xD6, 0x51}},
    {0xB1690564, 0x6F5A, 0x4983, {0x8E, 0x48, 0x31, 0xD1, 0x14, 0x3F, 0xEC, 0xDB}},
    {0x0BE78E56, 0xC193, 0x4051, {0xB9, 0x43, 0x23, 0xB4, 0x60, 0xC0, 0x8B, 0xDB}},
    {0x35D69927, 0xBCFA, 0x4566, {0x93, 0x49, 0x6B, 0x3E, 0x0D, 0x15, 0x4C, 0xAC}},
    {0xF75F09A8, 0x667E, 0x4983, {0x88, 0xD6, 0xC8, 0x77, 0x3F, 0x31, 0x5E, 0x84}},
    {0x6DAA4F10, 0x4A90, 0x4753, {0x88, 0x98, 0x77, 0xC5, 0xDF, 0x53, 0x41, 0x65}},
    {0x517B2D1D, 0x7DAE, 0x4A66, {0xA4, 0xF4, 0x10, 0x35, 0x2F, 0xFB, 0x95, 0x18}},
    {0x0EB34DC9, 0x9F91, 0x41E1, {0x86, 0x39, 0x95, 0xCD, 0x59, 0x43, 0x90, 0x6B}},
    {0x702E75D4, 0xFD44, 0x434D, {0x9D, 0x70, 0x1A, 0x68, 0xA6, 0xB1, 0x19, 0x2A}},
    {0x7A626017, 0x28BE, 0x49B2, {0xB8, 0x65, 0x3B, 0xA2, 0xB3, 0x52, 0x2D, 0x90}},
    {0x6921F954, 0x79B0, 0x437F, {0xA9, 0x97, 0xC8, 0x58, 0x11, 0x89, 0x7C, 0x68}},
    {0xB4BC1926, 0x7305, 0x11EE, {0xB9, 0x62, 0x02, 0x42, 0xAC, 0x12, 0x00, 0x02}},
    {0xC4980DEA, 0x587B, 0x43B9, {0x81, 0x43, 0x3E, 0xF3, 0xBF, 0x55, 0x2D, 0x95}},
    {0xDB75DFC7, 0xA857, 0x4632, {0xA3, 0x98, 0x69, 0x69, 0xDD, 0xE2, 0x6C, 0x0A}},
}};
// ICoreWebView2Controller, 2, 3, 4.
constexpr std::array<GUID, 4> kControllerChain = {{
    {0x4D00C0D1, 0x9434, 0x4EB6, {0x80, 0x78, 0x86, 0x97, 0xA5, 0x60, 0x33, 0x4F}},
    {0xC979903E, 0xD4CA, 0x4228, {0x92, 0xEB, 0x47, 0xEE, 0x3F, 0xA9, 0x6E, 0xAB}},
    {0xF9614724, 0x5D2B, 0x41DC, {0xAE, 0xF7, 0x73, 0xD6, 0x2B, 0x51, 0x54, 0x3B}},
    {0x97D418D5, 0xA426, 0x4E49, {0xA1, 0x51, 0xE1, 0xA1, 0x0F, 0x32, 0x7D, 0x9E}},
}};
constexpr std::array<GUID, 8> kOptions = {{
    {0x2FDE08A8, 0x1E9A, 0x4766, {0x8C, 0x05, 0x95, 0xA9, 0xCE, 0xB9, 0xD1, 0xC5}},
    {0xFF85C98A, 0x1BA7, 0x4A6B, {0x90, 0xC8, 0x2B, 0x75, 0x2C, 0x89, 0xE9, 0xE2}},
    {0x4A5C436E, 0xA9E3, 0x4A2E, {0x89, 0xC3, 0x91, 0x0D, 0x35, 0x13, 0xF5, 0xCC}},
    {0xAC52D13F, 0x0D38, 0x475A, {0x9D, 0xCA, 0x87, 0x65, 0x80, 0xD6, 0x79, 0x3E}},
    {0x0AE35D64, 0xC47F, 0x4464, {0x81, 0x4E, 0x25, 0x9C, 0x34, 0x5D, 0x15, 0x01}},
    {0x57D29CC3, 0xC84F, 0x42A0, {0xB0, 0xE2, 0xEF, 0xFB, 0xD5, 0xE1, 0x79, 0xDE}},
    {0xC48D539F, 0xE39F, 0x441C, {0xAE, 0x68, 0x1F, 0x66, 0xE5, 0x70, 0xBD, 0xC5}},
    {0x7C7ECF51, 0xE918, 0x5CAF, {0x85, 0x3C, 0xE9, 0xA2, 0xBC, 0xC2, 0x77, 0x75}},
}};
constexpr std::array<GUID, 9> kSettings = {{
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
constexpr GUID kResourceRequestedArgs = {
    0x453E667F, 0x12C7, 0x49D4, {0xBE, 0x6D, 0xDD, 0xBE, 0x79, 0x56, 0xF5, 0x7A}};
constexpr GUID kResourceRequest = {
    0x97055CD4, 0x512C, 0x4264, {0x8B, 0x5F, 0xE3, 0xF4, 0x46, 0xCE, 0xA6, 0xA5}};
constexpr GUID kResourceResponse = {
    0xAAFCC94F, 0xFA27, 0x48FD, {0x97, 0xDF, 0x83, 0x0E, 0xF7, 0x5A, 0xAE, 0xC9}};
constexpr GUID kRequestHeaders = {
    0xE86CAC0E, 0x5523, 0x465C, {0xB5, 0x36, 0x8F, 0xB9, 0xFC, 0x8C, 0x8C, 0x60}};
constexpr GUID kMessageArgs = {0x0F99A40C, 0xE962, 0x4207, {0x9E, 0x92, 0xE3, 0xD5, 0x42, 0xEF, 0xF8, 0x49}};
constexpr GUID kNewWindowArgs = {
    0x34ACB11C, 0xFC37, 0x4418, {0x91, 0x32, 0xF9, 0xC2, 0x1D, 0x1E, 0xAF, 0xB9}};
constexpr GUID kDownloadArgs = {0xE99BBE21, 0x43E9, 0x4544, {0xA7, 0x32, 0x28, 0x27, 0x64, 0xEA, 0xFA, 0x60}};
constexpr GUID kStream = {0x0000000C, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// The handler interfaces the program must implement, by event.
constexpr GUID kResourceRequestedHandler = {
    0xAB00B74C, 0x15F1, 0x4646, {0x80, 0xE8, 0xE7, 0x63, 0x41, 0xD2, 0x5D, 0x71}};
constexpr GUID kMessageHandler = {
    0x57213F19, 0x00E6, 0x49FA, {0x8E, 0x07, 0x89, 0x8E, 0xA0, 0x1E, 0xCB, 0xD2}};
constexpr GUID kNewWindowHandler = {
    0xD4C185FE, 0xC81C, 0x4989, {0x97, 0xAF, 0x2D, 0x3F, 0xA7, 0xAB, 0x56, 0x51}};
constexpr GUID kDownloadHandler = {
    0xEFEDC989, 0xC396, 0x41CA, {0x83, 0xF7, 0x07, 0xF8, 0x45, 0xA5, 0x57, 0x24}};
constexpr GUID kCloseHandler = {0x5C19E9E0, 0x092F, 0x486B, {0xAF, 0xFA, 0xCA, 0x82, 0x31, 0x91, 0x30, 0x39}};
constexpr GUID kProcessFailedHandler = {
    0x79E0AEA4, 0x990B, 0x42D9, {0xAA, 0x1D, 0x0F, 0xCC, 0x2E, 0x5B, 0xC7, 0xF1}};
constexpr GUID kProcessFailedArgs = {
    0x8155A9A4, 0x1474, 0x4A86, {0x8C, 0xAE, 0x15, 0x1B, 0x0F, 0xA6, 0xB8, 0xCA}};
bool same(const GUID& a, const GUID& b) {
  return IsEqualGUID(a, b) != 0;
}

// A slot this double does not implement: the call is recorded, so a test sees it.
template <int Kind, int Slot>
HRESULT STDMETHODCALLTYPE unimplemented(void*) {
  static const char* const kinds[] = {
      "environment",  "controller",      "webview",          "profile",         "navigation_args",
      "settings",     "resource_args",   "resource_request", "request_headers", "resource_response",
      "message_args", "new_window_args", "download_args",    "stream",          "process_failed_args"};
  record(std::string("unimplemented ") + kinds[Kind] + " " + std::to_string(Slot));
  return E_NOTIMPL;
}
template <int Kind, std::size_t N, std::size_t... I>
std::array<Fn, N> unimplemented_table(std::index_sequence<I...>) {
  return {fn(&unimplemented<Kind, static_cast<int>(I)>)...};
}

// ---- reference counts, threads and faults ----

// A fault is a line in <record>.com; the Wine tests fail on any. At the process's end the
// same file gets "checked N" and a "leak" line for every object still referenced.
void fault(const std::string& line) {
  const std::wstring path = env(L"QUILLORY_WV2_DOUBLE_RECORD");
  if (path.empty()) return;
  FILE* f = _wfopen((path + L".com").c_str(), L"ab");
  if (f == nullptr) return;
  std::fwrite(line.data(), 1, line.size(), f);
  std::fputc('\n', f);
  std::fclose(f);
}

// Never destroyed: the final check runs while the DLL is detached.
std::vector<Object*>& tracked() {
  static auto* objects = new std::vector<Object*>;
  return *objects;
}
Object* track(Object* o, const char* name) {
  o->name = name;
  o->live = o->vtbl;
  tracked().push_back(o);
  return o;
}
const char* name_of(void* self) {
  const char* name = static_cast<Object*>(self)->name;
  return name ? name : "(untracked object)";
}

template <int Slot>
HRESULT STDMETHODCALLTYPE call_after_release(void* self) {
  fault(std::string("call_after_release ") + name_of(self) + " slot " + std::to_string(Slot));
  return E_UNEXPECTED;
}
template <std::size_t... I>
std::array<Fn, sizeof...(I)> released_table(std::index_sequence<I...>) {
  return {fn(&call_after_release<static_cast<int>(I)>)...};
}
const auto kReleasedVtbl = released_table(std::make_index_sequence<128>{});

ULONG STDMETHODCALLTYPE object_add_ref(void* self) {
  return static_cast<ULONG>(InterlockedIncrement(&static_cast<Object*>(self)->refs));
}
ULONG STDMETHODCALLTYPE object_release(void* self) {
  auto* o = static_cast<Object*>(self);
  const LONG left = InterlockedDecrement(&o->refs);
  if (left < 0) {
    fault(std::string("over_release ") + name_of(self));
    o->refs = 0;
    return 0;
  }
  if (left == 0 && o->name != nullptr) {
    o->vtbl = kReleasedVtbl.data();
    if (o->on_zero) o->on_zero(o);
  }
  return static_cast<ULONG>(left);
}
// What a getter does: the object, alive again if it had been released, with one more reference.
void* hand_out(Object* o) {
  if (o->refs == 0 && o->live) o->vtbl = o->live;
  object_add_ref(o);
  return o;
}

// The runtime's objects belong to the thread that created the environment; after the
// controller's Close the web view's objects refuse every call.
DWORD g_ui_thread = 0;
bool g_closed = false;
bool g_browser_exited = false;  // until the program makes a new environment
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

// An older runtime offers a chain only up to some level: ICoreWebView2_N, ControllerN.
std::size_t offered(const wchar_t* name, std::size_t fallback) {
  const std::wstring text = env(name);
  return text.empty() ? fallback : std::wcstoul(text.c_str(), nullptr, 10);
}

HRESULT STDMETHODCALLTYPE query_webview(void* self, REFIID riid, void** out) {
  // ICoreWebView2 is level 1 (index 0), ICoreWebView2_N level N.
  const std::size_t level = offered(L"QUILLORY_WV2_DOUBLE_WEBVIEW", kWebViewChain.size());
  bool ok = same(riid, kIUnknown);
  for (std::size_t i = 0; i < level && i < kWebViewChain.size(); ++i) ok = ok || same(riid, kWebViewChain[i]);
  if (!ok) {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  *out = self;
  object_add_ref(self);
  return S_OK;
}

// ---- deferred work, run from the program's message loop as the runtime's would be ----

// As the runtime does, through a hidden message window of the thread that created the
// environment: the work runs only when that thread's message loop dispatches it, one piece
// per posted message, never inside the call that asked for it.
std::deque<std::function<void()>> g_work;
HWND g_queue = nullptr;
constexpr UINT kWorkMessage = WM_APP + 0x2A;
LRESULT CALLBACK queue_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message != kWorkMessage) return DefWindowProcW(window, message, wparam, lparam);
  if (g_work.empty()) return 0;
  auto work = std::move(g_work.front());
  g_work.pop_front();
  work();
  return 0;
}
HWND make_queue_window() {
  WNDCLASSW queue_class{};
  queue_class.lpfnWndProc = queue_procedure;
  queue_class.hInstance = GetModuleHandleW(nullptr);
  queue_class.lpszClassName = L"webview2.runtime.test.double.queue";
  RegisterClassW(&queue_class);
  return CreateWindowExW(0, queue_class.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                         queue_class.hInstance, nullptr);
}
void later(std::function<void()> work) {
  g_work.push_back(std::move(work));
  if (g_queue == nullptr || !PostMessageW(g_queue, kWorkMessage, 0, 0)) {
    record("queue_post_failed");
  }
}

// ---- objects ----

Object g_environment{}, g_controller{}, g_webview{}, g_profile{};
HWND g_parent = nullptr;
void* g_navigation_handler = nullptr;
int g_navigation_subscriptions = 0;
UINT64 g_navigation_id = 0;

LPWSTR task_copy(const std::wstring& s) {
  auto* p = static_cast<LPWSTR>(CoTaskMemAlloc((s.size() + 1) * sizeof(wchar_t)));
  std::wmemcpy(p, s.c_str(), s.size() + 1);
  return p;
}

struct NavigationArgs {
  Object base;
  std::wstring uri;
  BOOL cancel = FALSE;
  UINT64 id = 0;
  BOOL redirected = FALSE;
};

HRESULT STDMETHODCALLTYPE args_get_uri(void* self, LPWSTR* uri) {
  *uri = task_copy(static_cast<NavigationArgs*>(self)->uri);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE args_get_false(void*, BOOL* value) {
  *value = FALSE;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE args_get_cancel(void* self, BOOL* value) {
  *value = static_cast<NavigationArgs*>(self)->cancel;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE args_put_cancel(void* self, BOOL value) {
  static_cast<NavigationArgs*>(self)->cancel = value;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE args_get_id(void* self, UINT64* value) {
  *value = static_cast<NavigationArgs*>(self)->id;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE args_get_redirected(void* self, BOOL* value) {
  *value = static_cast<NavigationArgs*>(self)->redirected;
  return S_OK;
}
const auto kArgsVtbl =
    vtable<4, 10>(fn(&query_single<kNavigationArgs>), {{3, guarded<&args_get_uri>()},
                                                       {4, guarded<&args_get_false>()},
                                                       {5, guarded<&args_get_redirected>()},
                                                       {7, guarded<&args_get_cancel>()},
                                                       {8, guarded<&args_put_cancel>()},
                                                       {9, guarded<&args_get_id>()}});

// Scripts added by AddScriptToExecuteOnDocumentCreated, in order; a script applies to the
// documents of navigations begun after its completion handler ran.
struct Script {
  bool effective = false;
};
std::vector<Script> g_script_state;
std::wstring g_document = L"about:blank";

// Which scripts a navigation begun now would give its document: "" when all, else the
// numbers of those still pending.
std::string pending_scripts() {
  std::string missing;
  for (std::size_t i = 0; i < g_script_state.size(); ++i)
    if (!g_script_state[i].effective) missing += (missing.empty() ? "" : ",") + std::to_string(i + 1);
  return missing;
}

// One navigation as the runtime raises it: NavigationStarting for the address and again,
// with IsRedirected, for each address it is redirected to; a cancel at any step ends it
// and the current document stays; otherwise the last address becomes the document. Then
// NavigationCompleted (recorded: the program does not watch it).
void raise_navigation(const std::vector<std::wstring>& chain, const std::string& missing_scripts) {
  if (g_navigation_handler == nullptr) {
    record("navigation_unwatched " + field(chain.front().c_str()));
    return;
  }
  const UINT64 id = ++g_navigation_id;
  for (std::size_t step = 0; step < chain.size(); ++step) {
    auto* args = new NavigationArgs{{kArgsVtbl.data(), 1}, chain[step], FALSE, id, step > 0 ? TRUE : FALSE};
    track(&args->base, "ICoreWebView2NavigationStartingEventArgs");
    // ICoreWebView2NavigationStartingEventHandler::Invoke, slot 3.
    add_ref(g_navigation_handler);
    void* handler = g_navigation_handler;
    const HRESULT hr = call<HRESULT>(handler, 3, hand_out(&g_webview), static_cast<void*>(args));
    release(&g_webview);
    release(handler);
    const bool cancelled = args->cancel != FALSE;
    release(args);
    char line[64];
    std::snprintf(line, sizeof line, " hr=0x%08lX cancel=%d", static_cast<unsigned long>(hr),
                  cancelled ? 1 : 0);
    record("navigation_starting " + field(chain[step].c_str()) + line + (step > 0 ? " redirected=1" : ""));
    if (cancelled) {
      record("navigation_completed " + std::to_string(id) +
             " success=0 document=" + field(g_document.c_str()));
      return;
    }
  }
  g_document = chain.back();
  if (!missing_scripts.empty()) {
    fault("document_without_scripts " + field(g_document.c_str()) + " missing=" + missing_scripts);
  }
  record("navigation_completed " + std::to_string(id) + " success=1 document=" + field(g_document.c_str()));
}

// "\uD800" escapes (four hex digits) to code units; the rest, other backslashes too, is UTF-8.
std::wstring decode_line(const std::string& line) {
  std::wstring out;
  std::string chunk;
  auto flush = [&] {
    if (chunk.empty()) return;
    const int n = MultiByteToWideChar(CP_UTF8, 0, chunk.data(), static_cast<int>(chunk.size()), nullptr, 0);
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, chunk.data(), static_cast<int>(chunk.size()), w.data(), n);
    out += w;
    chunk.clear();
  };
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line.compare(i, 2, "\\u") == 0 && i + 6 <= line.size() &&
        line.find_first_not_of("0123456789abcdefABCDEF", i + 2) >= i + 6) {
      flush();
      out += static_cast<wchar_t>(std::strtoul(line.substr(i + 2, 4).c_str(), nullptr, 16));
      i += 5;
    } else {
      chunk += line[i];
    }
  }
  flush();
  return out;
}

// A line "A -> B -> C" is a navigation to A redirected to B, then to C.
std::vector<std::wstring> redirect_chain(const std::wstring& line) {
  std::vector<std::wstring> chain;
  std::size_t from = 0;
  for (std::size_t at; (at = line.find(L" -> ", from)) != std::wstring::npos; from = at + 4)
    chain.push_back(line.substr(from, at - from));
  chain.push_back(line.substr(from));
  return chain;
}

std::vector<std::wstring> navigation_table() {
  std::vector<std::wstring> table;
  const std::wstring path = env(L"QUILLORY_WV2_DOUBLE_NAVIGATIONS");
  if (path.empty()) return table;
  FILE* f = _wfopen(path.c_str(), L"rb");
  if (f == nullptr) return table;
  std::string line;
  for (int c; (c = std::fgetc(f)) != EOF;) {
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty()) table.push_back(decode_line(line));
      line.clear();
    } else {
      line += static_cast<char>(c);
    }
  }
  if (!line.empty()) table.push_back(decode_line(line));
  std::fclose(f);
  return table;
}

// ---- the page environment: settings, scripts, the bridge's events and the page's requests ----

std::string utf8(const std::wstring& w) {
  if (w.empty()) return {};
  const int n =
      WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr, nullptr);
  return out;
}

// Settings: property I has its get in slot 3 + 2I and its put in slot 4 + 2I. Every put is
// recorded by name, so a setting written into the wrong slot shows up under another name.
constexpr std::array<const char*, 18> kSettingNames = {"IsScriptEnabled",
                                                       "IsWebMessageEnabled",
                                                       "AreDefaultScriptDialogsEnabled",
                                                       "IsStatusBarEnabled",
                                                       "AreDevToolsEnabled",
                                                       "AreDefaultContextMenusEnabled",
                                                       "AreHostObjectsAllowed",
                                                       "IsZoomControlEnabled",
                                                       "IsBuiltInErrorPageEnabled",
                                                       "UserAgent",
                                                       "AreBrowserAcceleratorKeysEnabled",
                                                       "IsPasswordAutosaveEnabled",
                                                       "IsGeneralAutofillEnabled",
                                                       "IsPinchZoomEnabled",
                                                       "IsSwipeNavigationEnabled",
                                                       "HiddenPdfToolbarItems",
                                                       "IsReputationCheckingRequired",
                                                       "IsNonClientRegionSupportEnabled"};
std::array<int, 18> g_setting_values = {1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 0, 0, 0};
template <std::size_t I>
HRESULT STDMETHODCALLTYPE setting_get(void*, int* value) {
  *value = g_setting_values[I];
  return S_OK;
}
template <std::size_t I>
HRESULT STDMETHODCALLTYPE setting_put(void*, int value) {
  g_setting_values[I] = value;
  record(std::string("setting ") + kSettingNames[I] + " " + std::to_string(value));
  return S_OK;
}
HRESULT STDMETHODCALLTYPE setting_get_user_agent(void*, LPWSTR* value) {
  *value = task_copy(L"TestDouble/1.0");
  return S_OK;
}
HRESULT STDMETHODCALLTYPE setting_put_user_agent(void*, LPCWSTR value) {
  record("setting UserAgent " + field(value));
  return S_OK;
}
// An older runtime offers the chain only up to some ICoreWebView2SettingsN.
HRESULT STDMETHODCALLTYPE query_settings(void* self, REFIID riid, void** out) {
  const std::wstring level_text = env(L"QUILLORY_WV2_DOUBLE_SETTINGS");
  const std::size_t level =
      level_text.empty() ? kSettings.size() : std::wcstoul(level_text.c_str(), nullptr, 10);
  bool ok = same(riid, kIUnknown);
  for (std::size_t i = 0; i < level && i < kSettings.size(); ++i) ok = ok || same(riid, kSettings[i]);
  if (!ok) {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  *out = self;
  object_add_ref(self);
  return S_OK;
}
template <std::size_t... I>
std::array<Fn, 39> settings_table(std::index_sequence<I...>) {
  auto t = unimplemented_table<5, 39>(std::make_index_sequence<39>{});
  t[0] = fn(&query_settings);
  t[1] = fn(&object_add_ref);
  t[2] = fn(&object_release);
  ((t[3 + 2 * I] = guarded<&setting_get<I>>(), t[4 + 2 * I] = guarded<&setting_put<I>>()), ...);
  t[21] = guarded<&setting_get_user_agent>();
  t[22] = guarded<&setting_put_user_agent>();
  return t;
}
const auto kSettingsVtbl = settings_table(std::make_index_sequence<18>{});
Object g_settings{};

// Request headers: 3 GetHeader, 5 Contains; names compare case-insensitively.
struct Headers {
  Object base;
  std::vector<std::pair<std::wstring, std::wstring>> items;
};
const std::wstring* find_header(void* self, LPCWSTR name) {
  for (const auto& [n, v] : static_cast<Headers*>(self)->items)
    if (name != nullptr && _wcsicmp(n.c_str(), name) == 0) return &v;
  return nullptr;
}
HRESULT STDMETHODCALLTYPE headers_get(void* self, LPCWSTR name, LPWSTR* value) {
  const std::wstring* found = find_header(self, name);
  *value = found ? task_copy(*found) : nullptr;
  return found ? S_OK : E_INVALIDARG;
}
HRESULT STDMETHODCALLTYPE headers_contains(void* self, LPCWSTR name, BOOL* value) {
  *value = find_header(self, name) ? TRUE : FALSE;
  return S_OK;
}
const auto kHeadersVtbl = vtable<8, 9>(fn(&query_single<kRequestHeaders>),
                                       {{3, guarded<&headers_get>()}, {5, guarded<&headers_contains>()}});

// A request body that cannot be read: IStream whose Read (slot 3) fails.
HRESULT STDMETHODCALLTYPE stream_read_fails(void*, void*, ULONG, ULONG* got) {
  if (got) *got = 0;
  return STG_E_READFAULT;
}
const auto kUnreadableStreamVtbl =
    vtable<13, 14>(fn(&query_single<kStream>), {{3, guarded<&stream_read_fails>()}});

// Request: 3 get_Uri, 5 get_Method, 7 get_Content, 9 get_Headers.
struct Request {
  Object base;
  std::wstring uri, method;
  void* content;
  Headers* headers;
};
HRESULT STDMETHODCALLTYPE request_get_uri(void* self, LPWSTR* value) {
  *value = task_copy(static_cast<Request*>(self)->uri);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE request_get_method(void* self, LPWSTR* value) {
  *value = task_copy(static_cast<Request*>(self)->method);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE request_get_content(void* self, void** value) {
  *value = static_cast<Request*>(self)->content;
  if (*value) add_ref(*value);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE request_get_headers(void* self, void** value) {
  *value = static_cast<Request*>(self)->headers;
  add_ref(*value);
  return S_OK;
}
const auto kRequestVtbl =
    vtable<7, 10>(fn(&query_single<kResourceRequest>), {{3, guarded<&request_get_uri>()},
                                                        {5, guarded<&request_get_method>()},
                                                        {7, guarded<&request_get_content>()},
                                                        {9, guarded<&request_get_headers>()}});

// Response, made by the environment's CreateWebResourceResponse (slot 4): 3 get_Content,
// 6 get_StatusCode, 8 get_ReasonPhrase.
struct Response {
  Object base;
  void* content;
  int status;
  std::wstring reason, headers;
};
HRESULT STDMETHODCALLTYPE response_get_content(void* self, void** value) {
  *value = static_cast<Response*>(self)->content;
  if (*value) add_ref(*value);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE response_get_status(void* self, int* value) {
  *value = static_cast<Response*>(self)->status;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE response_get_reason(void* self, LPWSTR* value) {
  *value = task_copy(static_cast<Response*>(self)->reason);
  return S_OK;
}
const auto kResponseVtbl =
    vtable<9, 10>(fn(&query_single<kResourceResponse>), {{3, guarded<&response_get_content>()},
                                                         {6, guarded<&response_get_status>()},
                                                         {8, guarded<&response_get_reason>()}});
HRESULT STDMETHODCALLTYPE environment_create_response(void*, void* content, int status, LPCWSTR reason,
                                                      LPCWSTR headers, void** response) {
  if (response == nullptr) return E_POINTER;
  if (content) add_ref(content);
  auto* made = new Response{
      {kResponseVtbl.data(), 1}, content, status, reason ? reason : L"(null)", headers ? headers : L"(null)"};
  track(&made->base, "ICoreWebView2WebResourceResponse")->on_zero = [](Object* o) {
    auto* r = reinterpret_cast<Response*>(o);
    if (void* c = std::exchange(r->content, nullptr)) release(c);
  };
  *response = made;
  return S_OK;
}

// WebResourceRequested's args: 3 get_Request, 4 get_Response, 5 put_Response, 7 get_ResourceContext.
struct ResourceArgs {
  Object base;
  Request* request;
  void* response;
};
HRESULT STDMETHODCALLTYPE resource_args_get_request(void* self, void** value) {
  *value = static_cast<ResourceArgs*>(self)->request;
  add_ref(*value);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE resource_args_get_response(void* self, void** value) {
  *value = static_cast<ResourceArgs*>(self)->response;
  if (*value) add_ref(*value);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE resource_args_put_response(void* self, void* value) {
  if (value) add_ref(value);
  static_cast<ResourceArgs*>(self)->response = value;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE resource_args_get_context(void*, int* value) {
  *value = 0;  // ALL
  return S_OK;
}
const auto kResourceArgsVtbl =
    vtable<6, 8>(fn(&query_single<kResourceRequestedArgs>), {{3, guarded<&resource_args_get_request>()},
                                                             {4, guarded<&resource_args_get_response>()},
                                                             {5, guarded<&resource_args_put_response>()},
                                                             {7, guarded<&resource_args_get_context>()}});

// WebMessageReceived's args: 3 get_Source, 4 get_WebMessageAsJson, 5 TryGetWebMessageAsString.
struct MessageArgs {
  Object base;
  std::wstring source, text;
  bool is_string;
};
HRESULT STDMETHODCALLTYPE message_get_source(void* self, LPWSTR* value) {
  *value = task_copy(static_cast<MessageArgs*>(self)->source);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE message_get_json(void* self, LPWSTR* value) {
  *value = task_copy(static_cast<MessageArgs*>(self)->text);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE message_try_string(void* self, LPWSTR* value) {
  auto* args = static_cast<MessageArgs*>(self);
  *value = args->is_string ? task_copy(args->text) : nullptr;
  return args->is_string ? S_OK : E_INVALIDARG;  // what the runtime answers for a non-string
}
const auto kMessageArgsVtbl =
    vtable<10, 7>(fn(&query_single<kMessageArgs>), {{3, guarded<&message_get_source>()},
                                                    {4, guarded<&message_get_json>()},
                                                    {5, guarded<&message_try_string>()}});

// NewWindowRequested's args: 3 get_Uri, 6 put_Handled, 7 get_Handled, 8 get_IsUserInitiated.
struct NewWindowArgs {
  Object base;
  std::wstring uri;
  BOOL handled;
};
HRESULT STDMETHODCALLTYPE new_window_get_uri(void* self, LPWSTR* value) {
  *value = task_copy(static_cast<NewWindowArgs*>(self)->uri);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE new_window_put_handled(void* self, BOOL value) {
  static_cast<NewWindowArgs*>(self)->handled = value;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE new_window_get_handled(void* self, BOOL* value) {
  *value = static_cast<NewWindowArgs*>(self)->handled;
  return S_OK;
}
const auto kNewWindowArgsVtbl =
    vtable<11, 13>(fn(&query_single<kNewWindowArgs>), {{3, guarded<&new_window_get_uri>()},
                                                       {6, guarded<&new_window_put_handled>()},
                                                       {7, guarded<&new_window_get_handled>()},
                                                       {8, guarded<&args_get_false>()}});

// DownloadStarting's args: 4/5 Cancel, 6/7 ResultFilePath, 8/9 Handled.
struct DownloadArgs {
  Object base;
  std::wstring path;
  BOOL cancel, handled;
};
HRESULT STDMETHODCALLTYPE download_get_cancel(void* self, BOOL* value) {
  *value = static_cast<DownloadArgs*>(self)->cancel;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE download_put_cancel(void* self, BOOL value) {
  static_cast<DownloadArgs*>(self)->cancel = value;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE download_get_path(void* self, LPWSTR* value) {
  *value = task_copy(static_cast<DownloadArgs*>(self)->path);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE download_put_path(void* self, LPCWSTR value) {
  static_cast<DownloadArgs*>(self)->path = value ? value : L"";
  return S_OK;
}
HRESULT STDMETHODCALLTYPE download_get_handled(void* self, BOOL* value) {
  *value = static_cast<DownloadArgs*>(self)->handled;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE download_put_handled(void* self, BOOL value) {
  static_cast<DownloadArgs*>(self)->handled = value;
  return S_OK;
}
const auto kDownloadArgsVtbl =
    vtable<12, 11>(fn(&query_single<kDownloadArgs>), {{4, guarded<&download_get_cancel>()},
                                                      {5, guarded<&download_put_cancel>()},
                                                      {6, guarded<&download_get_path>()},
                                                      {7, guarded<&download_put_path>()},
                                                      {8, guarded<&download_get_handled>()},
                                                      {9, guarded<&download_put_handled>()}});

// The web view's events: add_ checks that the handler answers its interface's IID.
enum PageEventKind {
  kResourceEvent,
  kMessageEvent,
  kNewWindowEvent,
  kDownloadEvent,
  kCloseEvent,
  kProcessFailedEvent,
  kEventKinds
};
constexpr std::array<const char*, kEventKinds> kEventNames = {
    "web_resource_requested", "web_message_received",   "new_window_requested",
    "download_starting",      "window_close_requested", "process_failed"};
constexpr std::array<const GUID*, kEventKinds> kEventHandlerIids = {
    &kResourceRequestedHandler, &kMessageHandler, &kNewWindowHandler,
    &kDownloadHandler,          &kCloseHandler,   &kProcessFailedHandler};
std::array<void*, kEventKinds> g_handlers = {};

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

// Scripts: each one written out in full; the bridge key is read from the bridge script.
int g_scripts = 0;
std::string g_key;
std::string hr_text(HRESULT hr);
// QUILLORY_WV2_DOUBLE_SCRIPT_FAIL: hex HRESULT that every script's completion carries.
HRESULT STDMETHODCALLTYPE webview_add_script(void*, LPCWSTR script, void* handler) {
  ++g_scripts;
  record("add_script " + std::to_string(g_scripts) + " handler=" + (handler ? "given" : "none"));
  if (script == nullptr) return E_INVALIDARG;
  // The script is added in the browser process: it applies to documents of navigations
  // begun after the completion, which the thread's message loop delivers later.
  g_script_state.push_back(Script{});
  const std::size_t index = g_script_state.size() - 1;
  const std::wstring fail = env(L"QUILLORY_WV2_DOUBLE_SCRIPT_FAIL");
  const HRESULT result = fail.empty() ? S_OK : static_cast<HRESULT>(std::wcstoul(fail.c_str(), nullptr, 16));
  if (handler) add_ref(handler);
  later([index, handler, result] {
    if (SUCCEEDED(result)) g_script_state[index].effective = true;
    record("script_completed " + std::to_string(index + 1) + " " + hr_text(result));
    if (handler == nullptr) return;
    const std::wstring id = std::to_wstring(index + 1);
    // …AddScriptToExecuteOnDocumentCreatedCompletedHandler::Invoke(errorCode, id), slot 3.
    call<HRESULT>(handler, 3, result, SUCCEEDED(result) ? id.c_str() : nullptr);
    release(handler);
  });
  const std::string text = utf8(script);
  const std::wstring path = env(L"QUILLORY_WV2_DOUBLE_RECORD");
  if (!path.empty()) {
    if (FILE* f = _wfopen((path + L".script" + std::to_wstring(g_scripts)).c_str(), L"wb")) {
      std::fwrite(text.data(), 1, text.size(), f);
      std::fclose(f);
    }
  }
  constexpr std::string_view marker = "const KEY = \"";
  if (const auto at = text.find(marker); at != std::string::npos) {
    const auto end = text.find('"', at + marker.size());
    if (end != std::string::npos) g_key = text.substr(at + marker.size(), end - at - marker.size());
  }
  return S_OK;
}
HRESULT STDMETHODCALLTYPE webview_execute_script(void*, LPCWSTR script, void* handler) {
  record(std::string("execute_script handler=") + (handler ? "given" : "none") + " " + field(script));
  return S_OK;
}
HRESULT STDMETHODCALLTYPE webview_add_filter(void*, LPCWSTR uri, int context) {
  record("add_web_resource_requested_filter " + field(uri) + " " + std::to_string(context));
  return S_OK;
}
// ICoreWebView2_22, slot 123.
HRESULT STDMETHODCALLTYPE webview_add_filter_with_source_kinds(void*, LPCWSTR uri, int context,
                                                               UINT32 kinds) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(kinds));
  record("add_web_resource_requested_filter_with_source_kinds " + field(uri) + " " + std::to_string(context) +
         " " + hex);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE webview_get_settings(void*, void** settings) {
  *settings = hand_out(&g_settings);
  return S_OK;
}

// ---- raising the page events ----

// Invoke of an event's handler (slot 3) with the web view as sender, both held for the call
// as the runtime holds them (a handler may remove itself while it runs).
HRESULT invoke_event(int kind, void* args) {
  void* handler = g_handlers[static_cast<std::size_t>(kind)];
  add_ref(handler);
  const HRESULT hr = call<HRESULT>(handler, 3, hand_out(&g_webview), args);
  release(&g_webview);
  release(handler);
  return hr;
}

std::string with_key(std::string text) {
  for (std::size_t at; (at = text.find("{key}")) != std::string::npos;) text.replace(at, 5, g_key);
  return text;
}
std::wstring wide_field(const std::string& text) {
  return decode_line(with_key(text));
}

std::string read_all(void* stream) {
  std::string out;
  if (stream == nullptr) return out;
  char chunk[4096];
  for (;;) {
    ULONG got = 0;
    const HRESULT hr =
        call<HRESULT>(stream, 3, static_cast<void*>(chunk), static_cast<ULONG>(sizeof chunk), &got);
    if (FAILED(hr) || got == 0) break;
    out.append(chunk, got);
  }
  return out;
}

std::string hr_text(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(hr));
  return text;
}

void raise_request(int index, const std::vector<std::string>& f) {
  if (f.size() < 5 || g_handlers[kResourceEvent] == nullptr) {
    record("resource_response " + std::to_string(index) + " unwatched");
    return;
  }
  auto* headers = new Headers{{kHeadersVtbl.data(), 0}, {}};
  track(&headers->base, "ICoreWebView2HttpRequestHeaders");
  std::size_t start = 0;
  while (start < f[3].size()) {
    std::size_t end = f[3].find('|', start);
    if (end == std::string::npos) end = f[3].size();
    const std::string item = f[3].substr(start, end - start);
    if (const auto colon = item.find(": "); colon != std::string::npos)
      headers->items.emplace_back(wide_field(item.substr(0, colon)), wide_field(item.substr(colon + 2)));
    start = end + 1;
  }
  void* content = nullptr;
  const std::string& body = f[4];
  if (body.rfind("text:", 0) == 0 || body.rfind("repeat:", 0) == 0) {
    const std::string bytes = body.rfind("text:", 0) == 0
                                  ? with_key(body.substr(5))
                                  : std::string(std::strtoul(body.c_str() + 7, nullptr, 10), 'a');
    content = SHCreateMemStream(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<UINT>(bytes.size()));
  } else if (body == "unreadable") {
    content = track(new Object{kUnreadableStreamVtbl.data(), 1}, "IStream");
  }
  // The request owns its body (a real stream's one reference, or ours).
  auto* request = new Request{{kRequestVtbl.data(), 0}, wide_field(f[2]), wide_field(f[1]), content, headers};
  track(&request->base, "ICoreWebView2WebResourceRequest")->on_zero = [](Object* o) {
    auto* r = reinterpret_cast<Request*>(o);
    if (void* c = std::exchange(r->content, nullptr)) release(c);
  };
  auto* args = new ResourceArgs{{kResourceArgsVtbl.data(), 1}, request, nullptr};
  track(&args->base, "ICoreWebView2WebResourceRequestedEventArgs");
  object_add_ref(request);  // the args' own reference
  const HRESULT hr = invoke_event(kResourceEvent, args);
  std::string line = "resource_response " + std::to_string(index) + " hr=" + hr_text(hr);
  if (args->response == nullptr) {
    record(line + " none");
  } else if (*static_cast<const Fn* const*>(args->response) != kResponseVtbl.data()) {
    record(line + " not_made_by_the_environment");
  } else {
    auto* response = static_cast<Response*>(args->response);
    const std::string answer = read_all(response->content);
    record(line + " status=" + std::to_string(response->status) +
           " reason=" + field(response->reason.c_str()) + " headers=" + field(response->headers.c_str()) +
           " body=" + field(decode_line(answer).c_str()));
  }
  // The runtime lets go of the event's objects once it has read the answer.
  if (void* response = std::exchange(args->response, nullptr)) release(response);
  release(request);
  release(args);
}

void raise_message(int index, const std::vector<std::string>& f) {
  if (f.size() < 3 || g_handlers[kMessageEvent] == nullptr) {
    record("web_message " + std::to_string(index) + " unwatched");
    return;
  }
  const bool is_string = f[2].rfind("string:", 0) == 0;
  const std::string text = f[2].substr(f[2].find(':') + 1);
  auto* args = new MessageArgs{{kMessageArgsVtbl.data(), 1}, wide_field(f[1]), wide_field(text), is_string};
  track(&args->base, "ICoreWebView2WebMessageReceivedEventArgs");
  const HRESULT hr = invoke_event(kMessageEvent, args);
  release(args);
  record("web_message " + std::to_string(index) + " hr=" + hr_text(hr));
}

void raise_new_window(int index, const std::vector<std::string>& f) {
  if (f.size() < 2 || g_handlers[kNewWindowEvent] == nullptr) {
    record("new_window " + std::to_string(index) + " unwatched");
    return;
  }
  auto* args = new NewWindowArgs{{kNewWindowArgsVtbl.data(), 1}, wide_field(f[1]), FALSE};
  track(&args->base, "ICoreWebView2NewWindowRequestedEventArgs");
  const HRESULT hr = invoke_event(kNewWindowEvent, args);
  record("new_window " + std::to_string(index) + " hr=" + hr_text(hr) +
         " handled=" + std::to_string(args->handled));
  release(args);
}

void raise_download(int index, const std::vector<std::string>& f) {
  if (f.size() < 2 || g_handlers[kDownloadEvent] == nullptr) {
    record("download " + std::to_string(index) + " unwatched");
    return;
  }
  auto* args = new DownloadArgs{{kDownloadArgsVtbl.data(), 1}, wide_field(f[1]), FALSE, FALSE};
  track(&args->base, "ICoreWebView2DownloadStartingEventArgs");
  const HRESULT hr = invoke_event(kDownloadEvent, args);
  record("download " + std::to_string(index) + " hr=" + hr_text(hr) +
         " handled=" + std::to_string(args->handled) + " cancel=" + std::to_string(args->cancel) +
         " path=" + field(args->path.c_str()));
  release(args);
}

void raise_close(int index) {
  if (g_handlers[kCloseEvent] == nullptr) {
    record("window_close " + std::to_string(index) + " unwatched");
    return;
  }
  // The event has no args of its own: IUnknown* args is null.
  const HRESULT hr = invoke_event(kCloseEvent, nullptr);
  record("window_close " + std::to_string(index) + " hr=" + hr_text(hr));
}

// ProcessFailed's args: 3 get_ProcessFailedKind.
struct ProcessFailedArgs {
  Object base;
  int kind;
};
HRESULT STDMETHODCALLTYPE process_failed_get_kind(void* self, int* value) {
  *value = static_cast<ProcessFailedArgs*>(self)->kind;
  return S_OK;
}
const auto kProcessFailedArgsVtbl =
    vtable<14, 4>(fn(&query_single<kProcessFailedArgs>), {{3, fn(&process_failed_get_kind)}});

// The browser process is gone: as the runtime closes the web view, it lets go of the
// program's handlers, and every object of the environment is dead. The ProcessFailed
// handler is handed back, still held, for the report that is about to be made.
void* browser_process_exited() {
  g_browser_exited = true;
  if (g_navigation_handler) release(std::exchange(g_navigation_handler, nullptr));
  void* reporting = std::exchange(g_handlers[kProcessFailedEvent], nullptr);
  for (void*& handler : g_handlers)
    if (handler) release(std::exchange(handler, nullptr));
  record("browser_process_exited");
  return reporting;
}

// A renderer reported unresponsive, and whether the user has chosen Reload since.
bool g_hang_running = false;
bool g_user_chose_reload = false;

void raise_process_failed(int index, const std::vector<std::string>& f) {
  const int kind = f.size() > 1 ? std::atoi(f[1].c_str()) : 9;
  if (kind == 2) g_hang_running = true;
  if (kind == 0 || kind == 1) g_hang_running = g_user_chose_reload = false;  // the renderer is replaced
  // A browser process exit is reported by a runtime that has already lost it: the objects
  // die first, so that a call on them from inside the handler is a call after the exit.
  void* handler = kind == 0 ? browser_process_exited() : g_handlers[kProcessFailedEvent];
  if (handler == nullptr) {
    record("process_failed " + std::to_string(index) + " kind=" + std::to_string(kind) + " unwatched");
    return;
  }
  if (kind == 0) g_handlers[kProcessFailedEvent] = handler;  // only for the call
  auto* args = new ProcessFailedArgs{{kProcessFailedArgsVtbl.data(), 1}, kind};
  track(&args->base, "ICoreWebView2ProcessFailedEventArgs");
  const HRESULT hr = invoke_event(kProcessFailedEvent, args);
  release(args);
  if (kind == 0 && g_handlers[kProcessFailedEvent] != nullptr)
    release(std::exchange(g_handlers[kProcessFailedEvent], nullptr));
  record("process_failed " + std::to_string(index) + " kind=" + std::to_string(kind) + " hr=" + hr_text(hr));
}

// The program's question about a hung renderer, as the user sees it: a top-level window of
// that title, with buttons captioned as they are.
constexpr wchar_t kHangQuestion[] = L"Quillory isn't responding";

HWND question_button(HWND dialog, const std::wstring& caption) {
  struct Search {
    const std::wstring* caption;
    HWND found;
  } search{&caption, nullptr};
  EnumChildWindows(
      dialog,
      [](HWND child, LPARAM data) -> BOOL {
        auto& s = *reinterpret_cast<Search*>(data);
        wchar_t text[64] = {};
        GetWindowTextW(child, text, 64);
        std::wstring plain;
        for (const wchar_t* p = text; *p; ++p)
          if (*p != L'&') plain += *p;
        if (plain != *s.caption) return TRUE;
        s.found = child;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

void raise_hang_answer(int index, const std::vector<std::string>& f) {
  const bool reload = f.size() > 1 && f[1] == "reload";
  HWND dialog = FindWindowW(nullptr, kHangQuestion);
  HWND button = dialog == nullptr ? nullptr : question_button(dialog, reload ? L"Reload" : L"Wait");
  if (button != nullptr) {
    if (reload) g_user_chose_reload = true;
    SendMessageW(button, BM_CLICK, 0, 0);
  }
  record("hang_answer " + std::to_string(index) + " " + (reload ? "reload" : "wait") +
         " clicked=" + (button != nullptr ? "1" : "0"));
}

int g_page_events = 0;
void raise_page_event(const std::vector<std::string>& f) {
  const int index = ++g_page_events;
  record("raise " + std::to_string(index) + " " + f[0]);
  if (f[0] == "request") {
    raise_request(index, f);
  } else if (f[0] == "message") {
    raise_message(index, f);
  } else if (f[0] == "new_window") {
    raise_new_window(index, f);
  } else if (f[0] == "download") {
    raise_download(index, f);
  } else if (f[0] == "close") {
    raise_close(index);
  } else if (f[0] == "process_failed") {
    raise_process_failed(index, f);
  } else if (f[0] == "pump") {
    const ULONGLONG end = GetTickCount64() + (f.size() > 1 ? std::strtoul(f[1].c_str(), nullptr, 10) : 0);
    bool quit = false;
    while (!quit && GetTickCount64() < end) {
      MSG message;
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE) != FALSE) {
        if (message.message == WM_QUIT) {
          PostQuitMessage(static_cast<int>(message.wParam));  // for the program's own loop
          quit = true;
          break;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    record("pumped " + std::to_string(index));
  } else if (f[0] == "hang_question") {
    record("hang_question " + std::to_string(index) +
           " shown=" + (FindWindowW(nullptr, kHangQuestion) != nullptr ? "1" : "0"));
  } else if (f[0] == "hang_answer") {
    raise_hang_answer(index, f);
  } else if (f[0] == "sleep") {
    Sleep(static_cast<DWORD>(f.size() > 1 ? std::strtoul(f[1].c_str(), nullptr, 10) : 0));
    record("slept " + std::to_string(index));
  } else {
    record("unknown_page_event " + f[0]);
  }
}

std::vector<std::vector<std::string>> page_event_table() {
  std::vector<std::vector<std::string>> table;
  const std::wstring path = env(L"QUILLORY_WV2_DOUBLE_PAGE_EVENTS");
  if (path.empty()) return table;
  FILE* f = _wfopen(path.c_str(), L"rb");
  if (f == nullptr) return table;
  std::string text;
  for (int c; (c = std::fgetc(f)) != EOF;) text += static_cast<char>(c);
  std::fclose(f);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) {
      std::vector<std::string> fields;
      std::size_t from = 0;
      for (std::size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1)
        fields.push_back(line.substr(from, tab - from));
      fields.push_back(line.substr(from));
      table.push_back(std::move(fields));
    }
    start = end + 1;
  }
  return table;
}

void record_client_rect() {
  RECT r{};
  GetClientRect(g_parent, &r);
  record("parent_client " + std::to_string(r.left) + " " + std::to_string(r.top) + " " +
         std::to_string(r.right) + " " + std::to_string(r.bottom));
}

// Steps that happen one after another, as the browser process reports them: each is posted
// only once the one before has run, so what the program posts meanwhile (closing its
// window, say) comes first. Nothing more happens once the controller is closed.
// After a browser process exit the steps wait here until the program's new web view
// navigates.
std::shared_ptr<std::deque<std::function<void()>>> g_parked;
void run_in_turn(std::shared_ptr<std::deque<std::function<void()>>> steps) {
  if (steps->empty() || g_closed) return;
  if (g_browser_exited) {
    g_parked = std::move(steps);
    return;
  }
  later([steps] {
    if (g_closed) return;
    if (g_browser_exited) {
      g_parked = steps;
      return;
    }
    auto step = std::move(steps->front());
    steps->pop_front();
    step();
    run_in_turn(steps);
  });
}

// After the start address: the table, then a resize and a focus change of the window,
// then the window is closed as a user would.
void after_start(std::wstring start, std::string missing_scripts) {
  raise_navigation({start}, missing_scripts);
  auto steps = std::make_shared<std::deque<std::function<void()>>>();
  for (const auto& line : navigation_table())
    steps->push_back([line] { raise_navigation(redirect_chain(line), pending_scripts()); });
  for (const auto& event : page_event_table()) steps->push_back([event] { raise_page_event(event); });
  if (!env(L"QUILLORY_WV2_DOUBLE_PASSIVE").empty()) {
    steps->push_back([] { record("done"); });
    run_in_turn(steps);
    return;
  }
  steps->push_back([] {
    SetWindowPos(g_parent, nullptr, 0, 0, 700, 500, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    record_client_rect();
  });
  steps->push_back([] {
    record("moving");
    SetWindowPos(g_parent, nullptr, 30, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    record("moved");
  });
  steps->push_back([] {
    SetFocus(nullptr);
    SetFocus(g_parent);
    record("focus_given");
  });
  if (!env(L"QUILLORY_WV2_DOUBLE_SWITCH_THEME").empty()) {
    steps->push_back([] {
      const DWORD dark = 0;
      RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                      L"AppsUseLightTheme", REG_DWORD, &dark, sizeof dark);
      record("theme_switching");
      SendMessageW(g_parent, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"ImmersiveColorSet"));
      record("theme_switched");
    });
  }
  steps->push_back([] {
    record("done");
    PostMessageW(g_parent, WM_CLOSE, 0, 0);
  });
  run_in_turn(steps);
}

// Profile: 8 get_PreferredColorScheme, 9 put_PreferredColorScheme.
int g_color_scheme = 0;
HRESULT STDMETHODCALLTYPE profile_get_scheme(void*, int* value) {
  *value = g_color_scheme;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE profile_put_scheme(void*, int value) {
  g_color_scheme = value;
  record("preferred_color_scheme " + std::to_string(value));
  return S_OK;
}
const auto kProfileVtbl = vtable<3, 10>(
    fn(&query_single<kProfile>), {{8, guarded<&profile_get_scheme>()}, {9, guarded<&profile_put_scheme>()}});

// ICoreWebView2…_13: 5 Navigate, 7/8 NavigationStarting, 17/18 FrameNavigationStarting, 105 get_Profile.
bool g_started = false;
HRESULT STDMETHODCALLTYPE webview_navigate(void*, LPCWSTR uri) {
  record("navigate " + field(uri));
  if (g_hang_running && !g_user_chose_reload) fault("reload_without_the_user " + field(uri));
  g_hang_running = g_user_chose_reload = false;  // the new document has a renderer that answers
  std::wstring target = uri ? uri : L"";
  // The document this navigation creates gets the scripts whose completion has run by now.
  if (!g_started) {
    g_started = true;
    later([target, missing = pending_scripts()] { after_start(target, missing); });
    return S_OK;
  }
  // A later navigation of the program's own (a recovery, or the start of a new web view):
  // raised like any; steps that waited for a new web view go on after it.
  later([target, missing = pending_scripts()] {
    raise_navigation({target}, missing);
    if (g_parked && !g_browser_exited) run_in_turn(std::exchange(g_parked, nullptr));
  });
  return S_OK;
}
HRESULT STDMETHODCALLTYPE webview_get_source(void*, LPWSTR* uri) {
  if (uri == nullptr) return E_POINTER;
  *uri = task_copy(g_document);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE webview_add_navigation_starting(void*, void* handler, INT64* token) {
  ++g_navigation_subscriptions;
  record("add_navigation_starting " + std::to_string(g_navigation_subscriptions));
  if (handler == nullptr || token == nullptr) return E_POINTER;
  add_ref(handler);
  if (g_navigation_handler) release(g_navigation_handler);
  g_navigation_handler = handler;
  *token = 7;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE webview_remove_navigation_starting(void*, INT64 token) {
  record("remove_navigation_starting " + std::to_string(token));
  if (token == 7 && g_navigation_handler) release(std::exchange(g_navigation_handler, nullptr));
  return S_OK;
}
HRESULT STDMETHODCALLTYPE webview_add_frame_navigation_starting(void*, void*, INT64* token) {
  record("add_frame_navigation_starting");
  *token = 8;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE webview_get_profile(void*, void** profile) {
  record("get_profile");
  *profile = hand_out(&g_profile);
  return S_OK;
}
// …and the page environment: 3 get_Settings, 27 AddScriptToExecuteOnDocumentCreated,
// 29 ExecuteScript, 34/35 WebMessageReceived, 44/45 NewWindowRequested, 55/56
// WebResourceRequested, 57 AddWebResourceRequestedFilter, 59/60 WindowCloseRequested,
// 75/76 DownloadStarting (ICoreWebView2_4), 123 AddWebResourceRequestedFilterWithRequestSourceKinds
// (ICoreWebView2_22).
const auto kWebViewVtbl =
    vtable<2, 125>(fn(&query_webview), {{3, guarded<&webview_get_settings>()},
                                        {4, guarded<&webview_get_source>()},
                                        {5, guarded<&webview_navigate>()},
                                        {7, guarded<&webview_add_navigation_starting>()},
                                        {8, guarded<&webview_remove_navigation_starting>()},
                                        {17, guarded<&webview_add_frame_navigation_starting>()},
                                        {25, guarded<&webview_add_event<kProcessFailedEvent>>()},
                                        {26, guarded<&webview_remove_event<kProcessFailedEvent>>()},
                                        {27, guarded<&webview_add_script>()},
                                        {29, guarded<&webview_execute_script>()},
                                        {34, guarded<&webview_add_event<kMessageEvent>>()},
                                        {35, guarded<&webview_remove_event<kMessageEvent>>()},
                                        {44, guarded<&webview_add_event<kNewWindowEvent>>()},
                                        {45, guarded<&webview_remove_event<kNewWindowEvent>>()},
                                        {55, guarded<&webview_add_event<kResourceEvent>>()},
                                        {56, guarded<&webview_remove_event<kResourceEvent>>()},
                                        {57, guarded<&webview_add_filter>()},
                                        {59, guarded<&webview_add_event<kCloseEvent>>()},
                                        {60, guarded<&webview_remove_event<kCloseEvent>>()},
                                        {75, guarded<&webview_add_event<kDownloadEvent>>()},
                                        {76, guarded<&webview_remove_event<kDownloadEvent>>()},
                                        {105, guarded<&webview_get_profile>()},
                                        {123, guarded<&webview_add_filter_with_source_kinds>()}});

// Controller: 4 put_IsVisible, 6 put_Bounds, 12 MoveFocus, 23 NotifyParentWindowPositionChanged,
// 24 Close, 25 get_CoreWebView2.
HRESULT STDMETHODCALLTYPE controller_put_visible(void*, BOOL visible) {
  record("put_is_visible " + std::to_string(visible));
  return S_OK;
}
HRESULT STDMETHODCALLTYPE controller_put_bounds(void*, RECT r) {
  record("put_bounds " + std::to_string(r.left) + " " + std::to_string(r.top) + " " +
         std::to_string(r.right) + " " + std::to_string(r.bottom));
  return S_OK;
}
HRESULT STDMETHODCALLTYPE controller_parent_moved(void*) {
  record("notify_parent_window_position_changed");
  return S_OK;
}
HRESULT STDMETHODCALLTYPE controller_move_focus(void*, int reason) {
  record("move_focus " + std::to_string(reason));
  return S_OK;
}
// Close lets go of every handler the web view holds; the parent window must still exist.
HRESULT STDMETHODCALLTYPE controller_close(void*) {
  record("controller_close");
  if (!IsWindow(g_parent)) fault("controller_closed_after_its_window");
  g_closed = true;
  if (g_navigation_handler) release(std::exchange(g_navigation_handler, nullptr));
  for (void*& handler : g_handlers)
    if (handler) release(std::exchange(handler, nullptr));
  return S_OK;
}
HRESULT STDMETHODCALLTYPE controller_get_webview(void*, void** webview) {
  *webview = hand_out(&g_webview);
  return S_OK;
}
// Controller 7: get_ZoomFactor (no input reaches the double, so it never changes).
HRESULT STDMETHODCALLTYPE controller_get_zoom_factor(void*, double* value) {
  if (value == nullptr) return E_POINTER;
  *value = 1.0;
  return S_OK;
}
// ICoreWebView2Controller4: 36 get_AllowExternalDrop, 37 put_AllowExternalDrop.
BOOL g_allow_external_drop = TRUE;
HRESULT STDMETHODCALLTYPE controller_get_allow_external_drop(void*, BOOL* value) {
  *value = g_allow_external_drop;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE controller_put_allow_external_drop(void*, BOOL value) {
  g_allow_external_drop = value;
  record("put_allow_external_drop " + std::to_string(value));
  return S_OK;
}
HRESULT STDMETHODCALLTYPE query_controller(void* self, REFIID riid, void** out) {
  const std::size_t level = offered(L"QUILLORY_WV2_DOUBLE_CONTROLLER", kControllerChain.size());
  bool ok = same(riid, kIUnknown);
  for (std::size_t i = 0; i < level && i < kControllerChain.size(); ++i)
    ok = ok || same(riid, kControllerChain[i]);
  if (!ok) {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  *out = self;
  object_add_ref(self);
  return S_OK;
}
bool closes_with_controller(void* self) {
  return self == &g_controller || self == &g_webview || self == &g_settings || self == &g_profile;
}
const auto kControllerVtbl =
    vtable<1, 38>(fn(&query_controller), {{4, guarded<&controller_put_visible>()},
                                          {6, guarded<&controller_put_bounds>()},
                                          {7, guarded<&controller_get_zoom_factor>()},
                                          {12, guarded<&controller_move_focus>()},
                                          {23, guarded<&controller_parent_moved>()},
                                          {24, guarded<&controller_close>()},
                                          {25, guarded<&controller_get_webview>()},
                                          {36, guarded<&controller_get_allow_external_drop>()},
                                          {37, guarded<&controller_put_allow_external_drop>()}});

// Environment: 3 CreateCoreWebView2Controller, 4 CreateWebResourceResponse.
HRESULT STDMETHODCALLTYPE environment_create_controller(void*, HWND parent, void* handler) {
  record("create_controller parent_is_window=" + std::to_string(IsWindow(parent) ? 1 : 0));
  if (handler == nullptr) return E_POINTER;
  g_parent = parent;
  add_ref(handler);
  later([handler] {
    // …ControllerCompletedHandler::Invoke, slot 3; the handler takes a reference to keep it.
    if (!IsWindow(g_parent)) {
      call<HRESULT>(handler, 3, static_cast<HRESULT>(E_ABORT), static_cast<void*>(nullptr));
    } else {
      call<HRESULT>(handler, 3, static_cast<HRESULT>(S_OK), hand_out(&g_controller));
      release(&g_controller);
    }
    release(handler);
  });
  return S_OK;
}
// The completion hands over the environment object's IUnknown, which is not the
// ICoreWebView2Environment pointer: a program that skips QueryInterface calls this table.
Object g_environment_unknown{};
bool dies_with_browser(void* self) {
  return closes_with_controller(self) || self == &g_environment || self == &g_environment_unknown;
}
HRESULT STDMETHODCALLTYPE query_environment(void* self, REFIID riid, void** out) {
  if (out == nullptr) return E_POINTER;
  if (same(riid, kIUnknown)) {
    *out = hand_out(&g_environment_unknown);
    return S_OK;
  }
  if (same(riid, kEnvironment)) {
    *out = hand_out(&g_environment);
    return S_OK;
  }
  (void)self;
  *out = nullptr;
  return E_NOINTERFACE;
}
template <int Slot>
HRESULT STDMETHODCALLTYPE environment_without_query(void*) {
  fault("environment_used_without_query_interface slot " + std::to_string(Slot));
  return E_NOINTERFACE;
}
const std::array<Fn, 8> kEnvironmentUnknownVtbl = {fn(&query_environment),
                                                   fn(&object_add_ref),
                                                   fn(&object_release),
                                                   fn(&environment_without_query<3>),
                                                   fn(&environment_without_query<4>),
                                                   fn(&environment_without_query<5>),
                                                   fn(&environment_without_query<6>),
                                                   fn(&environment_without_query<7>)};
const auto kEnvironmentVtbl = vtable<0, 8>(
    fn(&query_environment),
    {{3, guarded<&environment_create_controller>()}, {4, guarded<&environment_create_response>()}});

// ---- reading the options the program passed ----

void record_string(void* o, int slot, const char* name) {
  LPWSTR value = nullptr;
  const HRESULT hr = call<HRESULT>(o, slot, &value);
  record(std::string("option ") + name + " " + (SUCCEEDED(hr) ? field(value) : "(failed)"));
  CoTaskMemFree(value);  // the program must hand out CoTaskMemAlloc memory
}
template <class T>
void record_value(void* o, int slot, const char* name) {
  T value{};
  const HRESULT hr = call<HRESULT>(o, slot, &value);
  record(std::string("option ") + name + " " + (SUCCEEDED(hr) ? std::to_string(value) : "(failed)"));
}

void record_options(IUnknown* options) {
  if (options == nullptr) {
    record("options (null)");
    return;
  }
  void* o[8] = {};
  for (int i = 0; i < 8; ++i) {
    if (call<HRESULT>(options, 0, &kOptions[static_cast<std::size_t>(i)], &o[i]) != S_OK) {
      record("options_interface_missing " + std::to_string(i + 1));
      o[i] = nullptr;
    }
  }
  if (o[0]) {
    record_string(o[0], 3, "AdditionalBrowserArguments");
    record_string(o[0], 5, "Language");
    record_string(o[0], 7, "TargetCompatibleBrowserVersion");
    record_value<BOOL>(o[0], 9, "AllowSingleSignOnUsingOSPrimaryAccount");
  }
  if (o[1]) record_value<BOOL>(o[1], 3, "ExclusiveUserDataFolderAccess");
  if (o[2]) record_value<BOOL>(o[2], 3, "IsCustomCrashReportingEnabled");
  if (o[3]) {
    UINT32 count = 99;
    void** registrations = nullptr;
    const HRESULT hr = call<HRESULT>(o[3], 3, &count, &registrations);
    record("option CustomSchemeRegistrations " +
           (SUCCEEDED(hr) ? std::to_string(count) : std::string("(failed)")));
    CoTaskMemFree(registrations);
  }
  if (o[4]) record_value<BOOL>(o[4], 3, "EnableTrackingPrevention");
  if (o[5]) record_value<BOOL>(o[5], 3, "AreBrowserExtensionsEnabled");
  if (o[6]) {
    record_value<int>(o[6], 3, "ChannelSearchKind");
    record_value<int>(o[6], 5, "ReleaseChannels");
  }
  if (o[7]) record_value<int>(o[7], 3, "ScrollBarStyle");
  for (void* p : o)
    if (p) release(p);
}

std::wstring module_path() {
  HMODULE self = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&record_options), &self);
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(self, path, MAX_PATH);
  return path;
}

// The final count, when the process ends: every object still referenced is a leak.
void check_references() {
  if (tracked().empty()) return;
  fault("checked " + std::to_string(tracked().size()));
  for (Object* o : tracked())
    if (o->refs != 0) fault(std::string("leak ") + o->name + " refs=" + std::to_string(o->refs));
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_DETACH) check_references();
  return TRUE;
}

extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE
    CreateWebViewEnvironmentWithOptionsInternal(bool check_running_instance, int runtime_type,
                                                PCWSTR user_data_folder, IUnknown* options, void* handler) {
  record("entry module=" + field(module_path().c_str()) +
         " check_running_instance=" + std::to_string(check_running_instance ? 1 : 0) +
         " runtime_type=" + std::to_string(runtime_type) + " user_data_folder=" + field(user_data_folder));
  // The runtime's objects live in a single-threaded apartment: the loader refuses a thread
  // without COM (CO_E_NOTINITIALIZED) or in the multithreaded one (RPC_E_CHANGED_MODE).
  APTTYPE apartment{};
  APTTYPEQUALIFIER qualifier{};
  const HRESULT apartment_hr = CoGetApartmentType(&apartment, &qualifier);
  if (FAILED(apartment_hr) || (apartment != APTTYPE_STA && apartment != APTTYPE_MAINSTA)) {
    const HRESULT refusal = FAILED(apartment_hr) ? CO_E_NOTINITIALIZED : RPC_E_CHANGED_MODE;
    record("entry_refused " + hr_text(refusal));
    return refusal;
  }
  if (g_ui_thread == 0) {
    g_ui_thread = GetCurrentThreadId();
    g_queue = make_queue_window();
    track(&(g_environment = {kEnvironmentVtbl.data(), 0}), "ICoreWebView2Environment");
    track(&(g_environment_unknown = {kEnvironmentUnknownVtbl.data(), 0}), "IUnknown (environment)");
    track(&(g_controller = {kControllerVtbl.data(), 0}), "ICoreWebView2Controller");
    track(&(g_webview = {kWebViewVtbl.data(), 0}), "ICoreWebView2");
    track(&(g_profile = {kProfileVtbl.data(), 0}), "ICoreWebView2Profile");
    track(&(g_settings = {kSettingsVtbl.data(), 0}), "ICoreWebView2Settings");
  } else if (GetCurrentThreadId() != g_ui_thread) {
    fault("wrong_thread CreateWebViewEnvironmentWithOptionsInternal");
    return RPC_E_WRONG_THREAD;
  }
  // A new environment after the browser process exit: the program must have let go of
  // every object of the dead one; then they serve the new web view.
  const bool restart = g_browser_exited;
  if (restart) {
    for (Object* o :
         {&g_environment, &g_environment_unknown, &g_controller, &g_webview, &g_profile, &g_settings})
      if (o->refs != 0)
        fault(std::string("dead_object_held ") + o->name + " refs=" + std::to_string(o->refs));
    g_browser_exited = false;
    g_closed = false;
    g_script_state.clear();
    g_document = L"about:blank";
    record("browser_process_started");
  }
  record_options(options);
  if (handler == nullptr) return E_POINTER;

  // A library loaded by bare name from inside the process, as a runtime's client DLL or a
  // system DLL may do: the process's DLL search path decides where it comes from.
  if (const std::wstring name = env(L"QUILLORY_WV2_DOUBLE_LOAD_BY_NAME"); !name.empty()) {
    const HMODULE loaded = LoadLibraryW(name.c_str());
    wchar_t path[MAX_PATH] = L"";
    if (loaded != nullptr) GetModuleFileNameW(loaded, path, MAX_PATH);
    record("load_by_name " + field(name.c_str()) + " " + (loaded ? field(path) : std::string("(failed)")));
  }

  // Where a runtime keeps its profile: the folder it was given.
  if (user_data_folder != nullptr && *user_data_folder != L'\0') {
    const std::wstring profile = std::wstring(user_data_folder) + L"\\EBWebView";
    SHCreateDirectoryExW(nullptr, profile.c_str(), nullptr);
    if (FILE* f = _wfopen((profile + L"\\Local State").c_str(), L"wb")) {
      std::fputs("{}", f);
      std::fclose(f);
    }
  }

  HRESULT result = S_OK;
  const std::wstring fail = env(L"QUILLORY_WV2_DOUBLE_FAIL");
  if (!fail.empty()) result = static_cast<HRESULT>(std::wcstoul(fail.c_str(), nullptr, 16));
  const std::wstring fail_again = env(L"QUILLORY_WV2_DOUBLE_FAIL_AGAIN");
  if (restart && !fail_again.empty())
    result = static_cast<HRESULT>(std::wcstoul(fail_again.c_str(), nullptr, 16));
  if (!env(L"QUILLORY_WV2_DOUBLE_QUIT").empty()) {
    // The quit message comes first; the runtime has not finished when the loop stops.
    PostQuitMessage(3);
    return S_OK;
  }
  // The runtime reads the options while it starts: it holds them until the completion.
  if (options) options->AddRef();
  add_ref(handler);
  later([handler, options, result] {
    record("environment_completed " + std::to_string(result));
    // …EnvironmentCompletedHandler::Invoke, slot 3.
    call<HRESULT>(handler, 3, result, SUCCEEDED(result) ? hand_out(&g_environment_unknown) : nullptr);
    if (SUCCEEDED(result)) release(&g_environment_unknown);
    release(handler);
    if (options) options->Release();
  });
  return S_OK;
}

extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE DllCanUnloadNow() {
  return S_FALSE;
}

// What this double cannot model, for a program that checks behaviour end to end (the field
// test): space-separated names. A real runtime has no such export. With
// QUILLORY_WV2_DOUBLE_HIDE_LIMITS set it answers nothing, as if it could model everything
// (the field test's own tests make a scenario wait for a page that never reports).
extern "C" __declspec(dllexport) const char* QuilloryRuntimeTestDoubleLimits() {
  if (!env(L"QUILLORY_WV2_DOUBLE_HIDE_LIMITS").empty()) return nullptr;
  return "page-script document-requests event-handler-lists input";
}
