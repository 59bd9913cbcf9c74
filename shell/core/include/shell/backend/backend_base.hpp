// What the portable core and a backend share about one running application: the Backend
// base, which a backend derives from. The application's state itself (AppState) is the
// core's own; a backend reaches it only through the members of the base.
#pragma once

#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "shell/app.hpp"
#include "shell/bridge.hpp"
#include "shell/error.hpp"
#include "shell/window.hpp"

namespace shell::detail {

// The operating-system side: one implementation per backend. The core calls the public
// members, each of which forwards to the protected hook named after it (run_loop to
// run_loop_impl and so on) that the backend implements. The backend reaches the core only
// through the rest of the base: dispatch around every toolkit callback, ready (which runs
// the set-up inside dispatch by itself), the window count, and read-only views of what the
// core holds.
class Backend {
 public:
  Backend(const Backend&) = delete;
  Backend& operator=(const Backend&) = delete;
  virtual ~Backend() = default;

  // Dispatches events until quit() is called; returns the code given to quit(). Before any
  // other event the backend calls ready().
  int run_loop() { return run_loop_impl(); }

  // Ends the loop once the event being dispatched has been handled.
  void quit(int exit_code) { quit_impl(exit_code); }

  // Creates a native window with its web view, loading settings.url under the policy.
  Result<void> create_window(const WindowSettings& settings, NavigationPolicy policy) {
    return create_window_impl(settings, std::move(policy));
  }

  bool has_window(std::string_view label) const { return has_window_impl(label); }

  // Destroys what is left after the loop has stopped.
  void clean_up() noexcept { clean_up_impl(); }

  // Every callback from the toolkit goes through here: a fatal error (or any other
  // exception) must not unwind through the toolkit's C frames.
  template <class F>
  void dispatch(F&& handle_event) noexcept {
    if (stopping()) return;  // the loop is being abandoned; no further events count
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

  // A fatal error has been raised inside an event: the loop is being abandoned, and it is
  // raised again once the loop has stopped.
  bool stopping() const noexcept;

  // What the core holds for the application, for the backend to read.
  const AppContext& context() const noexcept;
  const BridgeKey& bridge_key() const noexcept;
  const PageBridge& bridge() const noexcept;  // answers every page's calls

 protected:
  explicit Backend(AppState& state) noexcept : state_(state) {}

  // The loop is ready: creates the windows marked for automatic creation, then calls the
  // set-up hook, inside dispatch. The backend calls this before any other event.
  void ready() noexcept;

  void window_created() noexcept;
  // With no window left the platform asks to exit; nothing can veto it, so the loop ends
  // with exit code 0.
  void window_destroyed() noexcept;

  virtual int run_loop_impl() = 0;
  virtual void quit_impl(int exit_code) = 0;
  virtual Result<void> create_window_impl(const WindowSettings& settings, NavigationPolicy policy) = 0;
  virtual bool has_window_impl(std::string_view label) const = 0;
  virtual void clean_up_impl() noexcept = 0;

 private:
  void stop_with(FatalError error) noexcept;

  AppState& state_;
};

// Implemented by the backend: sets up the toolkit for the calling thread, after answering
// the program's own options on the command line if the backend has any. `state` goes to the
// Backend base unread.
Result<std::unique_ptr<Backend>> make_backend(AppState& state, const CommandLine& command_line,
                                              const AppContext& context);

}  // namespace shell::detail
