// The one way a toolkit callback reaches the application: `dispatched<handler>()` is a C
// callback of the handler's own signature that runs the handler inside the backend's
// dispatch, so a fatal error raised in it ends the loop instead of unwinding through GTK's
// C frames, and no event is handled once the loop is being abandoned. Every signal and
// source of this backend that does more than the toolkit's own bookkeeping (it calls into
// the core, or allocates) is connected through it.
//
// When the handler does not run to its end (the loop is stopping, or it raised, or the
// backend does not exist yet or has gone), the callback answers the toolkit with the
// connection's fallback: a function taking the handler's arguments (for what must happen
// whatever the application says: a timer's id forgotten, a navigation refused), a value of
// the return type, or, when none is given, the return type's zero (FALSE: "not handled", the
// toolkit's own default).
//
// GTK calls back on the thread that runs its loop. Once the loop has started, a callback that
// arrives on another thread is a defect (no fallback answer makes it safe: the toolkit's
// objects are not to be touched from there), and fails a CHECK that names its handler.
#pragma once

#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "base/check.hpp"

namespace shell::gtk {

class GtkBackend;

// Runs `run(work)` inside the dispatch of this thread's backend (GTK has one loop, on the
// main thread); before the backend exists and after it has gone, nothing runs.
void dispatch_on_loop_backend(void (*run)(void*), void* work) noexcept;

// Whether the calling thread is another than the one the backend's loop was started on;
// false before the loop has started and after the backend has gone.
bool off_the_loop_thread() noexcept;

namespace dispatching {

// The handler's name in the signature the compiler writes for run_dispatched: GCC's
// "[with auto Handler = name; ...]", Clang's "[Handler = &name, ...]".
constexpr std::string_view handler_name(std::string_view signature) noexcept {
  constexpr std::string_view kLabel = "Handler = ";
  const auto at = signature.find(kLabel);
  if (at == std::string_view::npos) return signature;
  signature.remove_prefix(at + kLabel.size());
  if (!signature.empty() && signature.front() == '&') signature.remove_prefix(1);
  return signature.substr(0, signature.find_first_of(";,]"));
}

template <auto Fallback, class R, class... Args>
R fallback_answer(Args... args) noexcept {
  if constexpr (std::is_invocable_v<decltype(Fallback), Args...>) {
    if constexpr (std::is_void_v<R>) {
      Fallback(args...);
    } else {
      return Fallback(args...);
    }
  } else if constexpr (std::is_null_pointer_v<decltype(Fallback)>) {
    if constexpr (!std::is_void_v<R>) return R{};
  } else {
    static_assert(!std::is_void_v<R>, "a handler without an answer takes a function as its fallback");
    return static_cast<R>(Fallback);
  }
}

template <auto Handler, auto Fallback, class R, class... Args>
R run_dispatched(Args... args) noexcept {
  CHECK(!off_the_loop_thread(), "the callback " + std::string(handler_name(__PRETTY_FUNCTION__)) +
                                    " arrives on the GTK loop's thread");
  struct Work {
    bool done = false;
    std::conditional_t<std::is_void_v<R>, bool, R> answer{};
    std::tuple<Args...> arguments;
  };
  Work work{false, {}, std::tuple<Args...>(args...)};
  dispatch_on_loop_backend(
      [](void* data) {
        auto& w = *static_cast<Work*>(data);
        if constexpr (std::is_void_v<R>) {
          std::apply(Handler, w.arguments);
        } else {
          w.answer = std::apply(Handler, w.arguments);
        }
        w.done = true;
      },
      &work);
  if (!work.done) return fallback_answer<Fallback, R, Args...>(args...);
  if constexpr (!std::is_void_v<R>) return work.answer;
}

template <auto Handler, auto Fallback, class R, class... Args>
constexpr auto dispatched_of(R (*)(Args...)) noexcept {
  return &run_dispatched<Handler, Fallback, R, Args...>;
}

}  // namespace dispatching

template <auto Handler, auto Fallback = nullptr>
constexpr auto dispatched() noexcept {
  return dispatching::dispatched_of<Handler, Fallback>(Handler);
}

}  // namespace shell::gtk
