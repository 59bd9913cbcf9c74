// What a window does when its web view's processes fail, as the runtime reports them with
// ProcessFailed. The decisions (which address, how often) are the portable core's.
// - A renderer that exited: the runtime shows its error page in a new renderer; the window
//   navigates to the page it showed (or the start address), under the navigation policy.
// - A renderer that stays unresponsive: the runtime repeats its report every few seconds;
//   once that has lasted the grace period the user is asked, in a task dialog on the window,
//   whether to wait (the default, which keeps everything) or reload. Reload navigates to the
//   page as above, which Microsoft gives as the way out of a hung renderer (the declared
//   interfaces have no call that ends a renderer process itself); the question goes by itself
//   once the reports stop, that is when the renderer answers again. Nothing is reloaded
//   without the user's Reload.
// - The browser process gone: every object of the web view is dead. They are released, and
//   a new environment and controller are made in the same window exactly as at start-up
//   (data folder, options, settings, scripts, filters, handlers), loading the start
//   address; if that fails the program stops as a failed start-up does.
// Other processes (frames' renderers, GPU, utility ...) are left to the runtime.
// The runtime reports a hang only when input goes unanswered; while the window is shown (not
// minimised) the page is also pinged (ExecuteScript of a literal, one at a time, on the
// window's timer, as the core's PagePing decides), and a ping unanswered for the grace
// period asks the same question; its answer closes it.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iterator>

#include "base/check.hpp"
#include "shell/backend/recovery.hpp"
#include "win32/backend.hpp"
#include "win32/support/system_error_text.hpp"
#include "win32/support/task_dialog.hpp"
#include "win32/support/utf16.hpp"

namespace shell::win32 {

struct WindowRecovery {
  WindowRecovery(const std::string& label, std::string start_address)
      : start(std::move(start_address)),
        recovery(label, std::chrono::steady_clock::now),
        hang(std::chrono::steady_clock::now),
        ping(std::chrono::steady_clock::now) {}

  std::string start;
  EngineRecovery recovery;
  HangWatch hang;
  PagePing ping;
  bool replace = false;  // a new web view is to replace the dead one
  bool asking = false;   // the question about a hang is shown
};

namespace {

EngineRecovery::Admits admitted_by(const NavigationPolicy& policy) {
  return [&policy](std::string_view address) { return allows_navigation(policy, address); };
}

void load_again(WindowRecord& record) {
  WindowRecovery& engine = *record.recovery;
  engine.hang.reset();
  engine.ping.reset();
  const auto shown = record.web_view->source();
  const auto decision =
      engine.recovery.on_page_lost(shown.value_or(""), engine.start, admitted_by(record.policy));
  if (decision.notice) report(*decision.notice);
  if (!decision.reload) return;  // left as the runtime shows it
  // The address is the one the web view showed (read back as UTF-8) or the start address.
  const auto address = to_utf16(*decision.reload);
  CHECK(address, "an address the engine may load again is well-formed UTF-8");
  const HRESULT hr = record.web_view->navigate(*address);
  if (FAILED(hr)) report("window '" + record.label + "': the page was not loaded again: " + hresult_text(hr));
}

constexpr int kWaitButton = 100;
constexpr int kReloadButton = 101;

// While the question is shown: it goes by itself (as Wait) once the renderer answers again,
// or once the web view it was about has gone.
HRESULT CALLBACK on_hang_question(HWND dialog, UINT notification, WPARAM, LPARAM, LONG_PTR data) {
  if (notification != TDN_TIMER) return S_OK;
  HWND window = reinterpret_cast<HWND>(data);
  const auto* record = reinterpret_cast<const WindowRecord*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (record == nullptr || !record->recovery || !record->web_view ||
      (record->recovery->hang.answering() && !record->recovery->ping.overdue()))
    SendMessageW(dialog, TDM_CLICK_BUTTON, kWaitButton, 0);
  return S_OK;
}

// The user's answer: true for Reload. Without task dialogs (no common controls 6) nobody can
// be asked, and nothing is reloaded.
bool user_wants_reload(HWND window) {
  const auto task_dialog = task_dialog_function();
  if (task_dialog == nullptr) {
    report("the page is not responding, and there is no task dialog to ask the user with");
    return false;
  }
  const auto title = to_utf16(kHangQuestionTitle), text = to_utf16(kHangQuestionText);
  const auto reload = to_utf16(std::string("&") + kHangReloadButton),
             wait = to_utf16(std::string("&") + kHangWaitButton);
  CHECK(title && text && reload && wait, "the question's words are well-formed UTF-8");
  const TASKDIALOG_BUTTON buttons[] = {{kReloadButton, reload->c_str()}, {kWaitButton, wait->c_str()}};
  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof config;
  config.hwndParent = window;
  config.dwFlags = TDF_CALLBACK_TIMER | TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
  config.pszWindowTitle = title->c_str();
  config.pszMainIcon = TD_WARNING_ICON;
  config.pszMainInstruction = title->c_str();
  config.pszContent = text->c_str();
  config.cButtons = static_cast<UINT>(std::size(buttons));
  config.pButtons = buttons;
  config.nDefaultButton = kWaitButton;
  config.pfCallback = on_hang_question;
  config.lpCallbackData = reinterpret_cast<LONG_PTR>(window);
  int pressed = 0;
  if (FAILED(task_dialog(&config, &pressed, nullptr, nullptr))) return false;
  return pressed == kReloadButton;
}

void schedule_page_ping(const WindowRecovery& engine, HWND window) {
  const auto next = engine.ping.next_due();
  if (!next) {
    KillTimer(window, kPagePingTimer);
    return;
  }
  const auto ms =
      std::clamp<std::chrono::milliseconds::rep>(next->count(), USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
  SetTimer(window, kPagePingTimer, static_cast<UINT>(ms), nullptr);
}

// The answer to ping `id`, from the runtime's completion (which the window may not outlive).
void on_page_ping_answer(HWND window, std::uint64_t id) {
  auto* record = reinterpret_cast<WindowRecord*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (record == nullptr || !record->recovery) return;
  record->backend->dispatch([&] {
    // The question's own timer sees the answer and closes it (as Wait).
    record->recovery->ping.answered(id);
    schedule_page_ping(*record->recovery, window);
  });
}

}  // namespace

void ask_about_hang(HWND window) {
  auto* record = reinterpret_cast<WindowRecord*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (record == nullptr || !record->recovery || !record->web_view || record->recovery->asking) return;
  std::shared_ptr<WindowRecovery> engine = record->recovery;
  engine->asking = true;
  const bool reload = user_wants_reload(window);
  engine->asking = false;
  engine->ping.question_closed();
  // The window (and its record) may have gone while the question was shown.
  if (IsWindow(window) == FALSE) return;
  record = reinterpret_cast<WindowRecord*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (reload && record != nullptr && record->web_view) load_again(*record);
  schedule_page_ping(*engine, window);
}

std::shared_ptr<WindowRecovery> new_window_recovery(const std::string& label, std::string start_address) {
  return std::make_shared<WindowRecovery>(label, std::move(start_address));
}

void recover(WindowRecord& record, HWND window, wv2::COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
  if (!record.recovery || !record.web_view) return;
  WindowRecovery& engine = *record.recovery;
  switch (kind) {
    case wv2::COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED:
      load_again(record);
      break;
    case wv2::COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE:
      // Out of the runtime's event: the question runs a message loop of its own.
      if (engine.hang.reported_unresponsive() && !engine.asking)
        PostMessageW(window, kAskAboutHangMessage, 0, 0);
      break;
    case wv2::COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED: {
      const auto decision = engine.recovery.on_page_lost("", engine.start, admitted_by(record.policy));
      if (decision.notice) report(*decision.notice);
      engine.replace = decision.reload.has_value();
      // Out of the runtime's event: the dead web view goes (and a new one comes) from the
      // window's own message.
      if (!PostMessageW(window, kReplaceWebViewMessage, 0, 0)) replace_web_view(record, window);
      break;
    }
    default:
      break;
  }
}

void replace_web_view(WindowRecord& record, HWND window) {
  if (record.web_view) {
    record.web_view->abandon();
    record.web_view.reset();
  }
  if (!record.recovery || !record.recovery->replace) return;
  record.recovery->replace = false;
  record.recovery->hang.reset();
  record.recovery->ping.reset();
  const Config& config = record.backend->context().config;
  // A runtime was found at start-up and has run: the flag of the probe holds.
  auto environment = prepare_web_view(record.settings, config, true);
  std::string failure;
  if (environment) {
    auto attached = attach_web_view(record, window, *environment, config);
    if (attached) return;
    failure = attached.error().describe();
  } else {
    failure = environment.error().describe();
  }
  fatal("the web view of window '" + record.label +
        "' could not be made again after its browser process ended: " + failure);
}

void page_ping_shown(WindowRecord& record, HWND window, bool shown) {
  if (!record.recovery) return;
  record.recovery->ping.set_shown(shown);
  schedule_page_ping(*record.recovery, window);
}

void on_page_ping_timer(WindowRecord& record, HWND window) {
  KillTimer(window, kPagePingTimer);
  if (!record.recovery) return;
  WindowRecovery& engine = *record.recovery;
  switch (engine.ping.due()) {
    case PagePing::Action::kPing: {
      const std::uint64_t id = *engine.ping.in_flight();
      const HRESULT hr = record.web_view
                             ? record.web_view->ping([window, id] { on_page_ping_answer(window, id); })
                             : E_UNEXPECTED;
      // Nothing went out: nothing to wait for until the next.
      if (FAILED(hr)) engine.ping.answered(id);
      break;
    }
    case PagePing::Action::kAsk:
      // Out of the timer: the question runs a message loop of its own.
      if (!engine.asking) PostMessageW(window, kAskAboutHangMessage, 0, 0);
      break;
    case PagePing::Action::kNone:
      break;
  }
  schedule_page_ping(engine, window);
}

}  // namespace shell::win32
