#include "shell/app.hpp"

#include <cstdlib>

#include "base/check.hpp"
#include "shell/backend/app_state.hpp"

namespace shell {

Builder::Builder() : bridge_key_(&process_bridge_key()) {}

Builder Builder::setup(SetupHook hook) && {
  hook_ = hook;
  return std::move(*this);
}

Builder Builder::command_line(CommandLine line) && {
  command_line_ = std::move(line);
  return std::move(*this);
}

CommandLine CommandLine::from_main(int argc, char** argv) {
  CommandLine line;
  if (argc < 1 || argv == nullptr) return line;
  if (argv[0] != nullptr) line.program = argv[0];
  for (int i = 1; i < argc && argv[i] != nullptr; ++i) line.arguments.emplace_back(argv[i]);
  return line;
}

Result<App> Builder::build(AppContext context) && {
  auto state = std::make_unique<detail::AppState>(std::move(context), hook_, *bridge_key_);
  state->command_line = std::move(command_line_);
  auto backend = detail::make_backend(*state);
  if (!backend) return base::unexpected(std::move(backend).error());
  state->backend = std::move(*backend);
  return App(std::move(state));
}

App::App(std::unique_ptr<detail::AppState> state) noexcept : state_(std::move(state)) {}
App::App(App&&) noexcept = default;
App& App::operator=(App&&) noexcept = default;
App::~App() {
  if (state_ && state_->backend) state_->backend->clean_up();
}

const Config& App::config() const noexcept {
  CHECK(state_, "an application that has been moved from");
  return state_->context.config;
}
const AppContext& App::context() const noexcept {
  CHECK(state_, "an application that has been moved from");
  return state_->context;
}
AppHandle App::handle() noexcept {
  CHECK(state_, "an application that has been moved from");
  return AppHandle(*state_);
}

void run(App app) {
  CHECK(app.state_, "an application that has been moved from");
  detail::AppState& state = *app.state_;
  state.app = &app;
  const int exit_code = state.backend->run_loop();
  state.app = nullptr;
  if (state.pending_fatal) {
    FatalError error = std::move(*state.pending_fatal);
    throw error;
  }
  // Exit clean-up: the platform's windows and web views go before the process does.
  state.backend->clean_up();
  std::exit(exit_code);
}

namespace {

template <class Start>
[[noreturn]] void run_main_with(Start&& start) noexcept {
  // A failed CHECK, on whatever thread, ends the process as a fatal error does: with 101
  // and its line on stderr. Nothing is unwound or cleaned up; other threads may hold locks.
  base::set_fatal_handler([]() noexcept { std::_Exit(kFatalExitCode); });
  try {
    start();
    report("the entry point returned without running the event loop");
  } catch (const FatalError& e) {
    report(e.message());
  } catch (const std::bad_alloc&) {
    out_of_memory("during start-up");
  } catch (const std::exception& e) {
    report(std::string("unexpected error during start-up: ") + e.what());
  }
  std::exit(kFatalExitCode);
}

}  // namespace

void run_main(void (*start)()) noexcept {
  run_main_with([&] { start(); });
}

void run_main(void (*start)(CommandLine), CommandLine command_line) noexcept {
  run_main_with([&] { start(std::move(command_line)); });
}

namespace detail {

void AppState::on_ready() {
  for (const WindowSettings& settings : context.config.app.windows) {
    if (!settings.create) continue;
    auto builder = WindowBuilder::from_config(AppHandle(*this), settings);
    if (!builder) fatal("cannot create window '" + settings.label + "': " + builder.error().describe());
    auto window = std::move(*builder).build();
    if (!window) fatal("cannot create window '" + settings.label + "': " + window.error().describe());
  }
  if (hook == nullptr) return;
  SetupHook once = hook;
  hook = nullptr;
  if (auto done = once(*app); !done) {
    fatal("Failed to setup app: error encountered during setup hook: " + done.error().describe());
  }
}

void AppState::on_window_destroyed() noexcept {
  if (open_windows > 0) --open_windows;
  if (open_windows == 0 && !pending_fatal) backend->quit(0);
}

void AppState::stop_with(FatalError error) noexcept {
  if (!pending_fatal) pending_fatal.emplace(std::move(error));
  backend->quit(kFatalExitCode);
}

}  // namespace detail
}  // namespace shell
