// Building and running an application: a builder with a set-up hook, the build step that
// consumes the builder and the context, and the event loop that ends the process.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "shell/bridge_key.hpp"
#include "shell/context.hpp"
#include "shell/error.hpp"

namespace shell {

class App;
[[noreturn]] void run(App app);

// The process's command line as the entry point received it.
struct CommandLine {
  std::string program;                 // how the program was named (argv[0]); may be empty
  std::vector<std::string> arguments;  // the rest, in order
  static CommandLine from_main(int argc, char** argv);
};
namespace detail {
struct AppState;
}

// Called once, on the main thread, when the event loop is ready and before any other
// event. An error it returns ends start-up with a fatal error.
using SetupResult = base::expected<void, Error>;
using SetupHook = SetupResult (*)(App&);

// A non-owning handle to a built application; window builders take one.
class AppHandle {
 public:
  explicit AppHandle(detail::AppState& state) noexcept : state_(&state) {}
  detail::AppState& state() const noexcept { return *state_; }

 private:
  detail::AppState* state_;
};

class Builder {
 public:
  // Draws the process's page-bridge key (once per process). The default hook does nothing.
  Builder();

  // Replaces the set-up hook.
  Builder setup(SetupHook hook) &&;

  // The command line, for a backend that answers options of its own (the default is none).
  Builder command_line(CommandLine line) &&;

  // Sets up the toolkit and its event loop for this thread. Consumes the builder and the
  // context; no window exists afterwards until the loop runs.
  Result<App> build(AppContext context) &&;

 private:
  SetupHook hook_ = nullptr;
  const BridgeKey* bridge_key_;
  CommandLine command_line_;
};

class App {
 public:
  App(App&&) noexcept;
  App& operator=(App&&) noexcept;
  ~App();

  // The context as the platform holds it after the build step.
  const Config& config() const noexcept;
  const AppContext& context() const noexcept;
  AppHandle handle() noexcept;

 private:
  friend class Builder;
  friend void run(App app);
  explicit App(std::unique_ptr<detail::AppState> state) noexcept;
  std::unique_ptr<detail::AppState> state_;
};

// Runs the event loop on this thread until the last window is gone or a quit message
// arrives, runs the exit clean-up and ends the process with the loop's exit code. A fatal
// error raised while an event was handled is raised again from here as FatalError.
[[noreturn]] void run(App app);

// The entry point's frame: calls start, and ends the process with 101 after reporting a
// fatal error that reaches it. From here on a failed CHECK, on any thread, ends the process
// with 101 at once, after its line on stderr.
[[noreturn]] void run_main(void (*start)()) noexcept;
// The same, handing start the command line.
[[noreturn]] void run_main(void (*start)(CommandLine), CommandLine command_line) noexcept;

}  // namespace shell
