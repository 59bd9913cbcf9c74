// Subscribing to one of the runtime's events, the same way for every event: the handler
// object made from a function that runs inside the application's dispatch, added to the
// source, and its removal (with the token the runtime gave) kept for the web view's teardown.
// It is the one way an event of the runtime reaches the application.
#pragma once

#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

#include "win32/webview2/com.hpp"

namespace shell::win32 {

// Removes one handler from the web view when the web view goes.
using Unsubscribe = std::function<void()>;

// Runs one event's work the way the backend runs every event (Backend::dispatch): an
// error inside it stops the loop instead of unwinding into the runtime, and while the loop
// is stopping the work is not run at all.
using Dispatch = std::function<void(const std::function<void()>& work)>;

// `Args` are the event handler's Invoke arguments; `f` is called with them inside
// `dispatch` and returns Invoke's HRESULT. When it does not run to its end (the loop is
// stopping, or it raised), `fallback` is called with the same arguments instead, outside
// the application: it gives the runtime the answer it must have whatever happens (a
// navigation cancelled, a request answered). On failure to subscribe nothing is kept and
// the runtime's code is returned.
template <class... Args, class Source, class Owner, class Handler, class F, class Fallback>
HRESULT subscribe(const ComPtr<Source>& source,
                  HRESULT (STDMETHODCALLTYPE Owner::*add)(Handler*, EventRegistrationToken*),
                  HRESULT (STDMETHODCALLTYPE Owner::*remove)(EventRegistrationToken),
                  std::vector<Unsubscribe>& subscriptions, const Dispatch& dispatch, F f, Fallback fallback) {
  static_assert(std::is_base_of_v<Owner, Source>, "the event belongs to another interface");
  const auto handler = make_handler<Handler, Args...>(
      [dispatch, f = std::move(f), fallback = std::move(fallback)](Args... args) -> HRESULT {
        HRESULT hr = E_UNEXPECTED;
        bool done = false;
        dispatch([&] {
          hr = f(args...);
          done = true;
        });
        return done ? hr : fallback(args...);
      });
  EventRegistrationToken token{};
  const HRESULT hr = (source.get()->*add)(handler.get(), &token);
  if (FAILED(hr)) return hr;
  subscriptions.push_back([source, remove, token] { (source.get()->*remove)(token); });
  return S_OK;
}

}  // namespace shell::win32
