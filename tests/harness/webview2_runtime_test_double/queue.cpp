// Part of the WebView2 runtime test double; runtime_double.hpp says what it models.
#include "runtime_double.hpp"

namespace runtime_double {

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

}  // namespace runtime_double
