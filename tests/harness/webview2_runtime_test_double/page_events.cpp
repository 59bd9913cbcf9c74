// Part of the WebView2 runtime test double; runtime_double.hpp says what it models.
#include "runtime_double.hpp"

namespace runtime_double {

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

void raise_download(int index, const std::vector<std::string>& f, std::wstring uri) {
  if (f.size() < 2 || g_handlers[kDownloadEvent] == nullptr) {
    record("download " + std::to_string(index) + " unwatched");
    return;
  }
  const INT64 total = f.size() > 2 && f[2] != "none" ? std::strtoll(f[2].c_str(), nullptr, 10) : -1;
  auto* operation = new DownloadOperation{
      {kDownloadOperationVtbl.data(), 1}, total, 0, index, wide_field(f[1]), std::move(uri)};
  track(&operation->base, "ICoreWebView2DownloadOperation");
  if (f.size() > 4) {
    operation->sends = f[3] == "endless" ? -1 : std::strtoll(f[3].c_str(), nullptr, 10);
    operation->chunk = std::strtoll(f[4].c_str(), nullptr, 10);
  }
  auto* args = new DownloadArgs{{kDownloadArgsVtbl.data(), 1}, wide_field(f[1]), FALSE, FALSE, operation};
  track(&args->base, "ICoreWebView2DownloadStartingEventArgs");
  const HRESULT hr = invoke_event(kDownloadEvent, args);
  std::string line = "download " + std::to_string(index) + (args->deferral != nullptr ? " deferred" : "") +
                     " hr=" + hr_text(hr) + " handled=" + std::to_string(args->handled) +
                     " cancel=" + std::to_string(args->cancel) + " path=" + field(args->path.c_str());
  if (operation->cancels > 0) line += " operation_cancels=" + std::to_string(operation->cancels);
  record(line);
  download_event_over(args);
  release(args);
  release(operation);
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
  drop_held_scripts();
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

// NotificationReceived's args: 3 get_SenderOrigin, 5 put_Handled, 6 get_Handled; the
// notification object (4) and the deferral (7) are not modelled.
struct NotificationArgs {
  Object base;
  std::wstring origin;
  BOOL handled;
};
HRESULT STDMETHODCALLTYPE notification_get_origin(void* self, LPWSTR* value) {
  if (value == nullptr) return E_POINTER;
  *value = task_copy(static_cast<NotificationArgs*>(self)->origin);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE notification_put_handled(void* self, BOOL value) {
  auto* args = static_cast<NotificationArgs*>(self);
  // Once handled, the host owns the notification: it cannot give it back.
  if (args->handled && !value) return E_INVALIDARG;
  args->handled = value;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE notification_get_handled(void* self, BOOL* value) {
  if (value == nullptr) return E_POINTER;
  *value = static_cast<NotificationArgs*>(self)->handled;
  return S_OK;
}
const auto kNotificationArgsVtbl =
    vtable<17, 8>(fn(&query_single<kNotificationArgs>), {{3, guarded<&notification_get_origin>()},
                                                         {5, guarded<&notification_put_handled>()},
                                                         {6, guarded<&notification_get_handled>()}});

void raise_notification(int index) {
  if (g_handlers[kNotificationEvent] == nullptr) {
    record("notification " + std::to_string(index) + " unwatched");
    return;
  }
  auto* args = new NotificationArgs{{kNotificationArgsVtbl.data(), 1}, g_document, FALSE};
  track(&args->base, "ICoreWebView2NotificationReceivedEventArgs");
  const ULONGLONG start = GetTickCount64();
  const HRESULT hr = invoke_event(kNotificationEvent, args);
  const ULONGLONG took = GetTickCount64() - start;
  record("notification " + std::to_string(index) + " hr=" + hr_text(hr) +
         " handled=" + std::to_string(args->handled) + " ms=" + std::to_string(took));
  release(args);
}

int g_page_events = 0;
unsigned g_wait_ms = 0;  // set by a "wait" step for run_in_turn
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
    raise_download(index, f, g_document + L"#download-" + std::to_wstring(index));
  } else if (f[0] == "interrupt") {
    interrupt_download(f.size() > 1 ? std::atoi(f[1].c_str()) : 0, index);
  } else if (f[0] == "user_download") {
    const std::wstring address = f.size() > 1 ? wide_field(f[1]) : std::wstring();
    if (raise_user_navigation(address))
      raise_download(index, std::vector<std::string>(f.begin() + 1, f.end()), address);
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
  } else if (f[0] == "wm_close") {
    // The window manager's close (the title bar's button, Alt+F4), whatever the window shows.
    PostMessageW(g_parent, WM_CLOSE, 0, 0);
    record("wm_close " + std::to_string(index));
  } else if (f[0] == "hang_question") {
    record("hang_question " + std::to_string(index) +
           " shown=" + (FindWindowW(nullptr, kHangQuestion) != nullptr ? "1" : "0"));
  } else if (f[0] == "hang_answer") {
    raise_hang_answer(index, f);
  } else if (f[0] == "question") {
    const std::wstring title = f.size() > 1 ? wide_field(f[1]) : std::wstring();
    record("question " + std::to_string(index) +
           " shown=" + (FindWindowW(nullptr, title.c_str()) != nullptr ? "1" : "0"));
  } else if (f[0] == "answer") {
    HWND dialog = f.size() > 2 ? FindWindowW(nullptr, wide_field(f[1]).c_str()) : nullptr;
    HWND button = dialog == nullptr ? nullptr : question_button(dialog, wide_field(f[2]));
    if (button != nullptr) SendMessageW(button, BM_CLICK, 0, 0);
    record("answer " + std::to_string(index) + " " + (f.size() > 2 ? f[2] : "(none)") +
           " clicked=" + (button != nullptr ? "1" : "0"));
  } else if (f[0] == "wait") {
    g_wait_ms = f.size() > 1 ? static_cast<unsigned>(std::strtoul(f[1].c_str(), nullptr, 10)) : 0;
  } else if (f[0] == "hold_scripts" || f[0] == "release_scripts") {
    hold_scripts(f[0] == "hold_scripts");
    record(std::string(f[0] == "hold_scripts" ? "scripts_held " : "scripts_released ") +
           std::to_string(index));
  } else if (f[0] == "fail") {
    const int status = f.size() > 2 ? std::atoi(f[2].c_str()) : 0;
    const int count = f.size() > 3 ? std::atoi(f[3].c_str()) : 1;
    if (f.size() > 1) fail_navigations(wide_field(f[1]), status, count);
    record("fail " + std::to_string(index) + " " + (f.size() > 1 ? f[1] : "(none)") +
           " status=" + std::to_string(status) + " count=" + std::to_string(count));
  } else if (f[0] == "reload") {
    raise_navigation({g_document}, pending_scripts());
  } else if (f[0] == "notification") {
    raise_notification(index);
  } else if (f[0] == "window") {
    raise_window_action(index, f);
  } else if (f[0] == "foreground") {
    raise_foreground(index, f);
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
// A "wait" step: the steps after it resume from a thread timer, whichever loop of the
// program's then dispatches it (its own, or a dialog's).
std::shared_ptr<std::deque<std::function<void()>>> g_waiting;
UINT_PTR g_wait_timer = 0;
void CALLBACK on_wait_over(HWND, UINT, UINT_PTR, DWORD) {
  KillTimer(nullptr, std::exchange(g_wait_timer, 0));
  if (auto steps = std::move(g_waiting)) run_in_turn(std::move(steps));
}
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
    if (const unsigned ms = std::exchange(g_wait_ms, 0); ms > 0) {
      g_waiting = steps;
      g_wait_timer = SetTimer(nullptr, 0, ms, &on_wait_over);
      return;
    }
    run_in_turn(steps);
  });
}

// After the start address: the table, then a resize and a focus change of the window,
// then the window is closed as a user would.
void after_start(std::wstring start, std::string missing_scripts) {
  read_failing_table();
  watch_flash_window();
  watch_notices();
  fake_disk_space();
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

}  // namespace runtime_double
