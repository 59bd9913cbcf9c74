// The one way a toolkit callback reaches the application: `dispatched<handler>()` is a C
// callback of the handler's own signature that runs the handler inside the backend's
// dispatch, so a fatal error raised in it ends the loop instead of unwinding through GTK's
// C frames, and no event is handled once the loop is being abandoned. Every signal and
// source of this backend that does more than the toolkit's own bookkeeping (it calls into
// the core, or allocates) is connected through it.
//
// When the handler does not run to its end (the loop is stopping, or it raised), the callback
// answers the toolkit with the connection's fallback: a function taking the handler's
// arguments (for what must happen whatever the application says: a timer's id forgotten, a
// navigation refused), a value of the return type, or, when none is given, the return type's
// zero (FALSE: "not handled", the toolkit's own default).
#pragma once

#include <tuple>
#include <type_traits>

namespace shell::gtk {

class GtkBackend;

// Runs `run(work)` inside the dispatch of this thread's backend (GTK has one loop, on the
// main thread); before the backend exists and after it has gone, nothing runs.
void dispatch_on_loop_backend(void (*run)(void*), void* work) noexcept;

namespace dispatching {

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
