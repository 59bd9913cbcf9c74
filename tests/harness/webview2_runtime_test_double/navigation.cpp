// Part of the WebView2 runtime test double; runtime_double.hpp says what it models.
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

}  // namespace runtime_double
