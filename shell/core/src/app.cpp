#include "shell/app.hpp"

#include <cstdlib>

#include "app_state.hpp"
#include "base/check.hpp"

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
  auto backend = detail::make_backend(*state, command_line_, state->context);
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

bool Backend::stopping() const noexcept {
  return state_.pending_fatal.has_value();
}

const AppContext& Backend::context() const noexcept {
  return state_.context;
}

const BridgeKey& Backend::bridge_key() const noexcept {
  return state_.bridge_key;
}

const PageBridge& Backend::bridge() const noexcept {
  return state_.bridge;
}

void Backend::ready() noexcept {
  dispatch([this] { state_.on_ready(); });
}

void Backend::window_created() noexcept {
  ++state_.open_windows;
}

void Backend::window_destroyed() noexcept {
  if (state_.open_windows > 0) --state_.open_windows;
  if (state_.open_windows == 0 && !state_.pending_fatal) quit(0);
}

void Backend::stop_with(FatalError error) noexcept {
  if (!state_.pending_fatal) state_.pending_fatal.emplace(std::move(error));
  quit(kFatalExitCode);
}

}  // namespace detail
}  // namespace shell
