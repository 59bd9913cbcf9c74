// A test double of the WebView2 runtime's client DLL (EmbeddedBrowserWebView.dll), for
// the Wine tests: no real runtime can exist there. It is registered in the test prefix
// the way an installed runtime is, and records what the program hands it.
//
// Its objects are built from raw vtables with the slot numbers and IIDs written here
// from the platform notes, independently of the program's own declarations, so a slot
// or IID mistake on either side shows up as a wrong call in the record.
//
// Environment (all optional):
//   QUILLORY_WV2_DOUBLE_RECORD       file the record lines are appended to (UTF-8)
//   QUILLORY_WV2_DOUBLE_NAVIGATIONS  file of addresses to raise NavigationStarting for
//                                    after the start address, one a line; "\uD800"-style
//                                    escapes stand for single UTF-16 code units
//   QUILLORY_WV2_DOUBLE_FAIL         hex HRESULT the environment creation completes with
//   QUILLORY_WV2_DOUBLE_QUIT         set: a quit message reaches the thread before the
//                                    environment is ready
//   QUILLORY_WV2_DOUBLE_PASSIVE      set: after the navigations leave the window alone (no
//                                    resize, focus change or close)
//   QUILLORY_WV2_DOUBLE_SWITCH_THEME set: switch the user's app mode to dark and tell
//                                    the window, as Windows does, before the end
#include <windows.h>
#include <shlobj.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <deque>
#include <functional>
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

struct Object {
  const Fn* vtbl;
  LONG refs;
};

template <class R, class... A>
R call(void* object, int slot, A... args) {
  const Fn* vtbl = *static_cast<const Fn* const*>(object);
  return reinterpret_cast<R(STDMETHODCALLTYPE*)(void*, A...)>(vtbl[slot])(object, args...);
}
ULONG add_ref(void* o) { return call<ULONG>(o, 1); }
ULONG release(void* o) { return call<ULONG>(o, 2); }

constexpr GUID kIUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// IIDs as the notes give them.
constexpr GUID kEnvironment = {0xB96D755E, 0x0319, 0x4E92, {0xA2, 0x96, 0x23, 0x43, 0x6F, 0x46, 0xA1, 0xFC}};
constexpr GUID kController = {0x4D00C0D1, 0x9434, 0x4EB6, {0x80, 0x78, 0x86, 0x97, 0xA5, 0x60, 0x33, 0x4F}};
constexpr GUID kProfile = {0x79110AD3, 0xCD5D, 0x4373, {0x8B, 0xC3, 0xC6, 0x06, 0x58, 0xF1, 0x7A, 0x5F}};
constexpr GUID kNavigationArgs = {0x5B495469, 0xE119, 0x438A, {0x9B, 0x18, 0x76, 0x04, 0xF2, 0x5F, 0x2E, 0x49}};
constexpr std::array<GUID, 13> kWebViewChain = {{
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
bool same(const GUID& a, const GUID& b) { return IsEqualGUID(a, b) != 0; }

// A slot this double does not implement: the call is recorded, so a test sees it.
template <int Kind, int Slot>
HRESULT STDMETHODCALLTYPE unimplemented(void*) {
  static const char* const kinds[] = {"environment", "controller", "webview", "profile", "navigation_args"};
  record(std::string("unimplemented ") + kinds[Kind] + " " + std::to_string(Slot));
  return E_NOTIMPL;
}
template <int Kind, std::size_t N, std::size_t... I>
std::array<Fn, N> unimplemented_table(std::index_sequence<I...>) {
  return {fn(&unimplemented<Kind, static_cast<int>(I)>)...};
}

ULONG STDMETHODCALLTYPE object_add_ref(void* self) { return static_cast<ULONG>(InterlockedIncrement(&static_cast<Object*>(self)->refs)); }
// Objects live for the process: the double never frees, so a reference-count mistake
// cannot crash the test, and the final counts are not asserted.
ULONG STDMETHODCALLTYPE object_release(void* self) { return static_cast<ULONG>(InterlockedDecrement(&static_cast<Object*>(self)->refs)); }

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

HRESULT STDMETHODCALLTYPE query_webview(void* self, REFIID riid, void** out) {
  bool ok = same(riid, kIUnknown);
  for (const GUID& g : kWebViewChain) ok = ok || same(riid, g);
  if (!ok) {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  *out = self;
  object_add_ref(self);
  return S_OK;
}

// ---- deferred work, run from the program's message loop as the runtime's would be ----

std::deque<std::function<void()>> g_work;
UINT_PTR g_timer = 0;
void CALLBACK run_work(HWND, UINT, UINT_PTR, DWORD) {
  if (g_work.empty()) {
    KillTimer(nullptr, g_timer);
    g_timer = 0;
    return;
  }
  auto work = std::move(g_work.front());
  g_work.pop_front();
  work();
}
void later(std::function<void()> work) {
  g_work.push_back(std::move(work));
  if (g_timer == 0) g_timer = SetTimer(nullptr, 0, 10, run_work);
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
const auto kArgsVtbl = vtable<4, 10>(fn(&query_single<kNavigationArgs>),
                                     {{3, fn(&args_get_uri)}, {4, fn(&args_get_false)}, {5, fn(&args_get_false)},
                                      {7, fn(&args_get_cancel)}, {8, fn(&args_put_cancel)}, {9, fn(&args_get_id)}});

void raise_navigation(const std::wstring& uri) {
  if (g_navigation_handler == nullptr) {
    record("navigation_unwatched " + field(uri.c_str()));
    return;
  }
  auto* args = new NavigationArgs{{kArgsVtbl.data(), 1}, uri, FALSE, ++g_navigation_id};
  // ICoreWebView2NavigationStartingEventHandler::Invoke, slot 3.
  const HRESULT hr = call<HRESULT>(g_navigation_handler, 3, static_cast<void*>(&g_webview), static_cast<void*>(args));
  char line[64];
  std::snprintf(line, sizeof line, " hr=0x%08lX cancel=%d", static_cast<unsigned long>(hr), args->cancel ? 1 : 0);
  record("navigation_starting " + field(uri.c_str()) + line);
}

// "\uD800" escapes to code units; the rest is UTF-8.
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
    if (line.compare(i, 2, "\\u") == 0 && i + 6 <= line.size()) {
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

void record_client_rect() {
  RECT r{};
  GetClientRect(g_parent, &r);
  record("parent_client " + std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) +
         " " + std::to_string(r.bottom));
}

// After the start address: the table, then a resize and a focus change of the window,
// then the window is closed as a user would.
void after_start(std::wstring start) {
  raise_navigation(start);
  for (const auto& uri : navigation_table()) later([uri] { raise_navigation(uri); });
  if (!env(L"QUILLORY_WV2_DOUBLE_PASSIVE").empty()) {
    later([] { record("done"); });
    return;
  }
  later([] {
    SetWindowPos(g_parent, nullptr, 0, 0, 700, 500, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    record_client_rect();
  });
  later([] {
    SetFocus(nullptr);
    SetFocus(g_parent);
    record("focus_given");
  });
  if (!env(L"QUILLORY_WV2_DOUBLE_SWITCH_THEME").empty()) {
    later([] {
      const DWORD dark = 0;
      RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                      L"AppsUseLightTheme", REG_DWORD, &dark, sizeof dark);
      record("theme_switching");
      SendMessageW(g_parent, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"ImmersiveColorSet"));
      record("theme_switched");
    });
  }
  later([] {
    record("done");
    PostMessageW(g_parent, WM_CLOSE, 0, 0);
  });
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
const auto kProfileVtbl =
    vtable<3, 10>(fn(&query_single<kProfile>), {{8, fn(&profile_get_scheme)}, {9, fn(&profile_put_scheme)}});

// ICoreWebView2…_13: 5 Navigate, 7/8 NavigationStarting, 17/18 FrameNavigationStarting, 105 get_Profile.
HRESULT STDMETHODCALLTYPE webview_navigate(void*, LPCWSTR uri) {
  record("navigate " + field(uri));
  std::wstring start = uri ? uri : L"";
  later([start] { after_start(start); });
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
  return S_OK;
}
HRESULT STDMETHODCALLTYPE webview_add_frame_navigation_starting(void*, void*, INT64* token) {
  record("add_frame_navigation_starting");
  *token = 8;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE webview_get_profile(void*, void** profile) {
  record("get_profile");
  add_ref(&g_profile);
  *profile = &g_profile;
  return S_OK;
}
const auto kWebViewVtbl = vtable<2, 106>(fn(&query_webview), {{5, fn(&webview_navigate)},
                                                            {7, fn(&webview_add_navigation_starting)},
                                                            {8, fn(&webview_remove_navigation_starting)},
                                                            {17, fn(&webview_add_frame_navigation_starting)},
                                                            {105, fn(&webview_get_profile)}});

// Controller: 4 put_IsVisible, 6 put_Bounds, 12 MoveFocus, 24 Close, 25 get_CoreWebView2.
HRESULT STDMETHODCALLTYPE controller_put_visible(void*, BOOL visible) {
  record("put_is_visible " + std::to_string(visible));
  return S_OK;
}
HRESULT STDMETHODCALLTYPE controller_put_bounds(void*, RECT r) {
  record("put_bounds " + std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) + " " +
         std::to_string(r.bottom));
  return S_OK;
}
HRESULT STDMETHODCALLTYPE controller_move_focus(void*, int reason) {
  record("move_focus " + std::to_string(reason));
  return S_OK;
}
HRESULT STDMETHODCALLTYPE controller_close(void*) {
  record("controller_close");
  return S_OK;
}
HRESULT STDMETHODCALLTYPE controller_get_webview(void*, void** webview) {
  add_ref(&g_webview);
  *webview = &g_webview;
  return S_OK;
}
const auto kControllerVtbl = vtable<1, 26>(fn(&query_single<kController>), {{4, fn(&controller_put_visible)},
                                                                          {6, fn(&controller_put_bounds)},
                                                                          {12, fn(&controller_move_focus)},
                                                                          {24, fn(&controller_close)},
                                                                          {25, fn(&controller_get_webview)}});

// Environment: 3 CreateCoreWebView2Controller.
HRESULT STDMETHODCALLTYPE environment_create_controller(void*, HWND parent, void* handler) {
  record("create_controller parent_is_window=" + std::to_string(IsWindow(parent) ? 1 : 0));
  if (handler == nullptr) return E_POINTER;
  g_parent = parent;
  add_ref(handler);
  later([handler] {
    add_ref(&g_controller);
    // …ControllerCompletedHandler::Invoke, slot 3.
    call<HRESULT>(handler, 3, static_cast<HRESULT>(S_OK), static_cast<void*>(&g_controller));
    release(&g_controller);
    release(handler);
  });
  return S_OK;
}
const auto kEnvironmentVtbl =
    vtable<0, 8>(fn(&query_single<kEnvironment>), {{3, fn(&environment_create_controller)}});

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
    record("option CustomSchemeRegistrations " + (SUCCEEDED(hr) ? std::to_string(count) : std::string("(failed)")));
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

}  // namespace

extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE CreateWebViewEnvironmentWithOptionsInternal(
    bool check_running_instance, int runtime_type, PCWSTR user_data_folder, IUnknown* options, void* handler) {
  g_environment = {kEnvironmentVtbl.data(), 1};
  g_controller = {kControllerVtbl.data(), 1};
  g_webview = {kWebViewVtbl.data(), 1};
  g_profile = {kProfileVtbl.data(), 1};
  record("entry module=" + field(module_path().c_str()) + " check_running_instance=" +
         std::to_string(check_running_instance ? 1 : 0) + " runtime_type=" + std::to_string(runtime_type) +
         " user_data_folder=" + field(user_data_folder));
  record_options(options);
  if (handler == nullptr) return E_POINTER;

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
  if (!env(L"QUILLORY_WV2_DOUBLE_QUIT").empty()) PostQuitMessage(3);
  add_ref(handler);
  later([handler, result] {
    record("environment_completed " + std::to_string(result));
    // …EnvironmentCompletedHandler::Invoke, slot 3.
    call<HRESULT>(handler, 3, result, SUCCEEDED(result) ? static_cast<void*>(&g_environment) : nullptr);
    release(handler);
  });
  return S_OK;
}

extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE DllCanUnloadNow() { return S_FALSE; }
