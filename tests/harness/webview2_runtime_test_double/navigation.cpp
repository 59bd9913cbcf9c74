// Part of the WebView2 runtime test double; runtime_double.hpp says what it models.
#include <optional>

#include "runtime_double.hpp"

namespace runtime_double {

// ---- objects and navigations ----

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
  BOOL user = FALSE;  // IsUserInitiated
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
HRESULT STDMETHODCALLTYPE args_get_user(void* self, BOOL* value) {
  *value = static_cast<NavigationArgs*>(self)->user;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE args_get_redirected(void* self, BOOL* value) {
  *value = static_cast<NavigationArgs*>(self)->redirected;
  return S_OK;
}
const auto kArgsVtbl =
    vtable<4, 10>(fn(&query_single<kNavigationArgs>), {{3, guarded<&args_get_uri>()},
                                                       {4, guarded<&args_get_user>()},
                                                       {5, guarded<&args_get_redirected>()},
                                                       {7, guarded<&args_get_cancel>()},
                                                       {8, guarded<&args_put_cancel>()},
                                                       {9, guarded<&args_get_id>()}});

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

// ContentLoading's args: 3 get_IsErrorPage, 4 get_NavigationId.
struct ContentLoadingArgs {
  Object base;
  BOOL error_page;
  UINT64 id;
};
HRESULT STDMETHODCALLTYPE content_get_error_page(void* self, BOOL* value) {
  if (value == nullptr) return E_POINTER;
  *value = static_cast<ContentLoadingArgs*>(self)->error_page;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE content_get_id(void* self, UINT64* value) {
  if (value == nullptr) return E_POINTER;
  *value = static_cast<ContentLoadingArgs*>(self)->id;
  return S_OK;
}
const auto kContentLoadingArgsVtbl =
    vtable<15, 5>(fn(&query_single<kContentLoadingArgs>),
                  {{3, guarded<&content_get_error_page>()}, {4, guarded<&content_get_id>()}});

// NavigationCompleted's args: 3 get_IsSuccess, 4 get_WebErrorStatus, 5 get_NavigationId. The
// second args interface (the HTTP status code) is not offered, as by an older runtime.
struct CompletedArgs {
  Object base;
  BOOL success;
  int status;
  UINT64 id;
};
HRESULT STDMETHODCALLTYPE completed_get_success(void* self, BOOL* value) {
  if (value == nullptr) return E_POINTER;
  *value = static_cast<CompletedArgs*>(self)->success;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE completed_get_status(void* self, int* value) {
  if (value == nullptr) return E_POINTER;
  *value = static_cast<CompletedArgs*>(self)->status;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE completed_get_id(void* self, UINT64* value) {
  if (value == nullptr) return E_POINTER;
  *value = static_cast<CompletedArgs*>(self)->id;
  return S_OK;
}
const auto kCompletedArgsVtbl =
    vtable<16, 6>(fn(&query_single<kNavigationCompletedArgs>), {{3, guarded<&completed_get_success>()},
                                                                {4, guarded<&completed_get_status>()},
                                                                {5, guarded<&completed_get_id>()}});

constexpr int kOperationCanceled = 14;

void raise_content_loading(UINT64 id, bool error_page) {
  record("content_loading " + std::to_string(id) + " error_page=" + (error_page ? "1" : "0"));
  if (g_handlers[kContentLoadingEvent] == nullptr) return;
  auto* args = new ContentLoadingArgs{{kContentLoadingArgsVtbl.data(), 1}, error_page ? TRUE : FALSE, id};
  track(&args->base, "ICoreWebView2ContentLoadingEventArgs");
  invoke_event(kContentLoadingEvent, args);
  release(args);
}

void raise_completed(UINT64 id, bool success, int status) {
  record("navigation_completed " + std::to_string(id) + " success=" + (success ? "1" : "0") +
         " status=" + std::to_string(status) + " document=" + field(g_document.c_str()));
  if (g_handlers[kNavigationCompletedEvent] == nullptr) return;
  auto* args = new CompletedArgs{{kCompletedArgsVtbl.data(), 1}, success ? TRUE : FALSE, status, id};
  track(&args->base, "ICoreWebView2NavigationCompletedEventArgs");
  invoke_event(kNavigationCompletedEvent, args);
  release(args);
}

struct Failing {
  std::wstring address;
  int status;
  int remaining;
};
std::vector<Failing> g_failing;

void fail_navigations(const std::wstring& address, int status, int count) {
  g_failing.push_back(Failing{address, status, count});
}

// The status the next navigation of `address` fails with, if it is to fail.
std::optional<int> take_failure(const std::wstring& address) {
  for (Failing& f : g_failing) {
    if (f.address != address || f.remaining <= 0) continue;
    --f.remaining;
    return f.status;
  }
  return std::nullopt;
}

void read_failing_table() {
  const std::wstring path = env(L"QUILLORY_WV2_DOUBLE_FAILING");
  if (path.empty()) return;
  FILE* f = _wfopen(path.c_str(), L"rb");
  if (f == nullptr) return;
  std::string text;
  for (int c; (c = std::fgetc(f)) != EOF;) text += static_cast<char>(c);
  std::fclose(f);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    const auto tab = line.find('\t');
    const auto tab2 = tab == std::string::npos ? tab : line.find('\t', tab + 1);
    if (tab2 != std::string::npos)
      fail_navigations(decode_line(line.substr(0, tab)),
                       std::atoi(line.substr(tab + 1, tab2 - tab - 1).c_str()),
                       std::atoi(line.substr(tab2 + 1).c_str()));
    start = end + 1;
  }
}

// NavigationStarting for one address of a navigation, recorded; false when the program
// cancelled it.
bool raise_navigation_starting(const std::wstring& address, UINT64 id, bool redirected, bool by_user) {
  auto* args = new NavigationArgs{{kArgsVtbl.data(), 1}, address, FALSE, id, redirected ? TRUE : FALSE,
                                  by_user ? TRUE : FALSE};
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
  record("navigation_starting " + field(address.c_str()) + line + (redirected ? " redirected=1" : "") +
         (by_user ? " user=1" : ""));
  return !cancelled;
}

// One navigation as the runtime raises it: NavigationStarting for the address and again,
// with IsRedirected, for each address it is redirected to; a cancel at any step ends it
// and the current document stays; otherwise the last address becomes the document (the
// runtime's error page at that address, for one that is to fail). Then ContentLoading
// (unless cancelled) and NavigationCompleted.
void raise_navigation(const std::vector<std::wstring>& chain, const std::string& missing_scripts) {
  if (g_navigation_handler == nullptr) {
    record("navigation_unwatched " + field(chain.front().c_str()));
    return;
  }
  const UINT64 id = ++g_navigation_id;
  for (std::size_t step = 0; step < chain.size(); ++step) {
    if (!raise_navigation_starting(chain[step], id, step > 0, false)) {
      raise_completed(id, false, kOperationCanceled);
      return;
    }
  }
  g_document = chain.back();
  const auto failure = take_failure(g_document);
  // The runtime's error page runs none of the program's scripts.
  if (!failure && !missing_scripts.empty()) {
    fault("document_without_scripts " + field(g_document.c_str()) + " missing=" + missing_scripts);
  }
  raise_content_loading(id, failure.has_value());
  raise_completed(id, !failure, failure.value_or(0));
}

// The user clicks a link to an attachment: NavigationStarting with IsUserInitiated TRUE, and,
// unless the program cancels it, the download it turns into (no document, no ContentLoading
// or NavigationCompleted: a guess, the reference does not say what a navigation that becomes a
// download reports). Whether a real `<a download>` click raises NavigationStarting first is
// not known from Microsoft's reference either.
bool raise_user_navigation(const std::wstring& address) {
  if (g_navigation_handler == nullptr) {
    record("navigation_unwatched " + field(address.c_str()));
    return false;
  }
  return raise_navigation_starting(address, ++g_navigation_id, false, true);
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

}  // namespace runtime_double
