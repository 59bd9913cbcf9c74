// Part of the WebView2 runtime test double; runtime_double.hpp says what it models.
#include "runtime_double.hpp"

namespace runtime_double {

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
const std::array<Fn, 39> kSettingsVtbl = settings_table(std::make_index_sequence<18>{});
Object g_settings{};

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
const std::array<Fn, 9> kHeadersVtbl = vtable<8, 9>(
    fn(&query_single<kRequestHeaders>), {{3, guarded<&headers_get>()}, {5, guarded<&headers_contains>()}});

// A request body that cannot be read: IStream whose Read (slot 3) fails.
HRESULT STDMETHODCALLTYPE stream_read_fails(void*, void*, ULONG, ULONG* got) {
  if (got) *got = 0;
  return STG_E_READFAULT;
}
const std::array<Fn, 14> kUnreadableStreamVtbl =
    vtable<13, 14>(fn(&query_single<kStream>), {{3, guarded<&stream_read_fails>()}});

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
const std::array<Fn, 10> kRequestVtbl =
    vtable<7, 10>(fn(&query_single<kResourceRequest>), {{3, guarded<&request_get_uri>()},
                                                        {5, guarded<&request_get_method>()},
                                                        {7, guarded<&request_get_content>()},
                                                        {9, guarded<&request_get_headers>()}});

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
const std::array<Fn, 10> kResponseVtbl =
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
const std::array<Fn, 8> kResourceArgsVtbl =
    vtable<6, 8>(fn(&query_single<kResourceRequestedArgs>), {{3, guarded<&resource_args_get_request>()},
                                                             {4, guarded<&resource_args_get_response>()},
                                                             {5, guarded<&resource_args_put_response>()},
                                                             {7, guarded<&resource_args_get_context>()}});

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
const std::array<Fn, 7> kMessageArgsVtbl =
    vtable<10, 7>(fn(&query_single<kMessageArgs>), {{3, guarded<&message_get_source>()},
                                                    {4, guarded<&message_get_json>()},
                                                    {5, guarded<&message_try_string>()}});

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
const std::array<Fn, 13> kNewWindowArgsVtbl =
    vtable<11, 13>(fn(&query_single<kNewWindowArgs>), {{3, guarded<&new_window_get_uri>()},
                                                       {6, guarded<&new_window_put_handled>()},
                                                       {7, guarded<&new_window_get_handled>()},
                                                       {8, guarded<&args_get_false>()}});

HRESULT STDMETHODCALLTYPE download_get_operation(void* self, void** value) {
  if (value == nullptr) return E_POINTER;
  *value = hand_out(&static_cast<DownloadArgs*>(self)->operation->base);
  return S_OK;
}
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
  auto* args = static_cast<DownloadArgs*>(self);
  args->path = value ? value : L"";
  args->operation->path = args->path;  // a guess: the operation answers the path it will write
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
const std::array<Fn, 11> kDownloadArgsVtbl =
    vtable<12, 11>(fn(&query_single<kDownloadArgs>), {{3, guarded<&download_get_operation>()},
                                                      {4, guarded<&download_get_cancel>()},
                                                      {5, guarded<&download_put_cancel>()},
                                                      {6, guarded<&download_get_path>()},
                                                      {7, guarded<&download_put_path>()},
                                                      {8, guarded<&download_get_handled>()},
                                                      {9, guarded<&download_put_handled>()},
                                                      {10, guarded<&download_get_deferral>()}});

std::array<void*, kEventKinds> g_handlers = {};

// Scripts: each one written out in full; the bridge key is read from the bridge script.
int g_scripts = 0;
std::string g_key;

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
// ExecuteScript: nothing is run (the double has no page). The completion comes through the
// thread's queue like every other, carrying QUILLORY_WV2_DOUBLE_SCRIPT_FAIL's code when set
// and otherwise the script's text as its result when that is a number literal (its JSON is
// itself), else "null". While a test holds completions back (hold_scripts, as a renderer that
// does not run would) they wait, in order, until it lets them go (release_scripts).
int g_executed = 0;
bool g_holding_scripts = false;
struct HeldScript {
  int index;
  void* handler;  // held by the double until its completion ran, or was dropped
  HRESULT result;
  std::wstring json;
};
std::deque<HeldScript> g_held_scripts;

bool number_literal(const wchar_t* text) {
  if (*text == L'\0') return false;
  for (const wchar_t* p = text; *p; ++p)
    if (*p < L'0' || *p > L'9') return false;
  return true;
}

// Recorded only for a script given a handler: nobody sees the completion of one without.
void complete_script(const HeldScript& s) {
  if (s.handler == nullptr) return;
  record("execute_script_completed " + std::to_string(s.index) + " " + hr_text(s.result));
  // …ExecuteScriptCompletedHandler::Invoke(errorCode, resultObjectAsJson), slot 3.
  call<HRESULT>(s.handler, 3, s.result, SUCCEEDED(s.result) ? s.json.c_str() : nullptr);
  release(s.handler);
}

HRESULT STDMETHODCALLTYPE webview_execute_script(void*, LPCWSTR script, void* handler) {
  record(std::string("execute_script handler=") + (handler ? "given" : "none") + " " + field(script));
  if (script == nullptr) return E_INVALIDARG;
  const std::wstring fail = env(L"QUILLORY_WV2_DOUBLE_SCRIPT_FAIL");
  HeldScript s{++g_executed, handler,
               fail.empty() ? S_OK : static_cast<HRESULT>(std::wcstoul(fail.c_str(), nullptr, 16)),
               number_literal(script) ? std::wstring(script) : std::wstring(L"null")};
  if (handler) add_ref(handler);
  if (g_holding_scripts) {
    record("execute_script_held " + std::to_string(s.index));
    g_held_scripts.push_back(std::move(s));
  } else {
    later([s] { complete_script(s); });
  }
  return S_OK;
}

void hold_scripts(bool hold) {
  g_holding_scripts = hold;
  if (hold) return;
  while (!g_held_scripts.empty()) {
    later([s = std::move(g_held_scripts.front())] { complete_script(s); });
    g_held_scripts.pop_front();
  }
}

// The controller closed: completions still held never come, and their handlers are let go
// of with the web view's others.
void drop_held_scripts() {
  g_holding_scripts = false;
  for (const HeldScript& s : g_held_scripts) {
    record("execute_script_dropped " + std::to_string(s.index));
    if (s.handler) release(s.handler);
  }
  g_held_scripts.clear();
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

}  // namespace runtime_double
