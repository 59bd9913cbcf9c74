// What the portable core and a backend share about one running application.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "shell/app.hpp"
#include "shell/bridge.hpp"
#include "shell/error.hpp"
#include "shell/window.hpp"

namespace shell::detail {

// The operating-system side: one implementation per backend.
class Backend {
 public:
  virtual ~Backend() = default;

  // Dispatches events until quit() is called; returns the code given to quit(). Before any
  // other event it calls AppState::on_ready().
  virtual int run_loop() = 0;

  // Ends the loop once the event being dispatched has been handled.
  virtual void quit(int exit_code) = 0;

  // Creates a native window with its web view, loading settings.url under the handler.
  virtual Result<void> create_window(const WindowSettings& settings, NavigationHandler handler) = 0;

  virtual bool has_window(std::string_view label) const = 0;

  // Destroys what is left after the loop has stopped.
  virtual void clean_up() noexcept = 0;
};

// Implemented by the backend: sets up the toolkit for the calling thread.
Result<std::unique_ptr<Backend>> make_backend(AppState& state);

struct AppState {
  AppState(AppContext ctx, SetupHook setup_hook, const BridgeKey& key)
      : context(std::move(ctx)), hook(setup_hook), bridge_key(key), bridge(key, context.authority) {}

  AppContext context;
  SetupHook hook;
  CommandLine command_line;  // read by a backend with options of its own, before the toolkit starts
  const BridgeKey& bridge_key;
  PageBridge bridge;  // answers every page's calls from the context's permission authority
  std::unique_ptr<Backend> backend;
  std::size_t open_windows = 0;
  // The first fatal error raised inside an event; raised again once the loop has stopped.
  std::optional<FatalError> pending_fatal;
  App* app = nullptr;  // the object the set-up hook is lent

  // Every callback from the toolkit goes through here: a fatal error (or any other
  // exception) must not unwind through the toolkit's C frames.
  template <class F>
  void dispatch(F&& handle_event) noexcept {
    if (pending_fatal) return;  // the loop is being abandoned; no further events count
    try {
      handle_event();
    } catch (const FatalError& e) {
      stop_with(FatalError(e));
    } catch (const std::bad_alloc&) {
      out_of_memory("while handling an event");  // exits with 101 at once
    } catch (const std::exception& e) {
      stop_with(FatalError(std::string("unexpected error while handling an event: ") + e.what()));
    } catch (...) {
      stop_with(FatalError("unexpected error while handling an event"));
    }
  }

  // The loop is ready: create the windows marked for automatic creation, then call the
  // set-up hook. The backend calls this (inside dispatch) before any other event.
  void on_ready();

  void on_window_created() noexcept { ++open_windows; }
  // With no window left the platform asks to exit; nothing can veto it, so the loop ends
  // with exit code 0.
  void on_window_destroyed() noexcept;

 private:
  void stop_with(FatalError error) noexcept;
};

}  // namespace shell::detail
