// Subscribing to one of the runtime's events, the same way for every event: the handler
// object made from a function, added to the source, and its removal (with the token the
// runtime gave) kept for the web view's teardown.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "win32/webview2/com.hpp"

namespace shell::win32 {

// Removes one handler from the web view when the web view goes.
using Unsubscribe = std::function<void()>;

// `Args` are the event handler's Invoke arguments; `f` is called with them and returns
// Invoke's HRESULT. On failure nothing is kept and the runtime's code is returned.
template <class... Args, class Source, class Owner, class Handler, class F>
HRESULT subscribe(const ComPtr<Source>& source,
                  HRESULT (STDMETHODCALLTYPE Owner::*add)(Handler*, EventRegistrationToken*),
                  HRESULT (STDMETHODCALLTYPE Owner::*remove)(EventRegistrationToken),
                  std::vector<Unsubscribe>& subscriptions, F f) {
  static_assert(std::is_base_of_v<Owner, Source>, "the event belongs to another interface");
  const auto handler = make_handler<Handler, Args...>(std::move(f));
  EventRegistrationToken token{};
  const HRESULT hr = (source.get()->*add)(handler.get(), &token);
  if (FAILED(hr)) return hr;
  subscriptions.push_back([source, remove, token] { (source.get()->*remove)(token); });
  return S_OK;
}

}  // namespace shell::win32
