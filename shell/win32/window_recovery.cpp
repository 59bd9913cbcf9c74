// What a window does when its web view's processes fail, as the runtime reports them with
// ProcessFailed. The decisions (which address, how often) are the portable core's.
// - A renderer that exited: the runtime shows its error page in a new renderer; the window
//   navigates to the page it showed (or the start address), under the navigation check.
// - A renderer that stays unresponsive: the runtime repeats its report every few seconds;
//   once that has lasted the grace period the window navigates away in the same way, which
//   Microsoft gives as the way out of a hung renderer. The declared interfaces have no call
//   that ends a renderer process itself.
// - The browser process gone: every object of the web view is dead. They are released, and
//   a new environment and controller are made in the same window exactly as at start-up
//   (data folder, options, settings, scripts, filters, handlers), loading the start
//   address; if that fails the program stops as a failed start-up does.
// Other processes (frames' renderers, GPU, utility ...) are left to the runtime.
#include <chrono>

#include "shell/backend/recovery.hpp"
#include "win32/backend.hpp"
#include "win32/utf16.hpp"

namespace shell::win32 {

using namespace wv2;

struct EngineFailures {
  EngineFailures(const std::string& label, std::string start_address)
      : start(std::move(start_address)),
        recovery(label, std::chrono::steady_clock::now),
        hang(std::chrono::steady_clock::now) {}

  std::string start;
  EngineRecovery recovery;
  HangWatch hang;
  bool replace = false;  // a new web view is to replace the dead one
};

namespace {

EngineRecovery::Admits admitted_by(const NavigationGate& gate) {
  return [&gate](std::string_view address) { return gate.allows(address); };
}

void load_again(WindowRecord& record) {
  EngineFailures& engine = *record.engine;
  engine.hang.reset();
  const auto shown = record.web_view->source();
  const auto decision =
      engine.recovery.on_page_lost(shown.value_or(""), engine.start, admitted_by(record.gate));
  if (decision.notice) report(*decision.notice);
  if (!decision.reload) return;  // left as the runtime shows it
  const HRESULT hr = record.web_view->navigate(widen(*decision.reload));
  if (FAILED(hr)) report("window '" + record.label + "': the page was not loaded again: " + hresult_text(hr));
}

}  // namespace

std::shared_ptr<EngineFailures> new_engine_failures(const std::string& label, std::string start_address) {
  return std::make_shared<EngineFailures>(label, std::move(start_address));
}

void on_process_failed(WindowRecord& record, HWND window, COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
  if (!record.engine || !record.web_view) return;
  EngineFailures& engine = *record.engine;
  switch (kind) {
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED:
      load_again(record);
      break;
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE:
      if (engine.hang.reported_unresponsive()) load_again(record);
      break;
    case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED: {
      const auto decision = engine.recovery.on_page_lost("", engine.start, admitted_by(record.gate));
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
  if (!record.engine || !record.engine->replace) return;
  record.engine->replace = false;
  record.engine->hang.reset();
  const Config& config = record.backend->state().context.config;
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

}  // namespace shell::win32
