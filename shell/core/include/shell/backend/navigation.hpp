// Where a window's web view may go, decided once for both backends: the address it starts
// at, which navigations go ahead, and which origins may use the page bridge. A backend
// hands the engine's addresses in and applies the answers.
#pragma once

#include <string>
#include <string_view>

#include "shell/context.hpp"
#include "shell/error.hpp"
#include "shell/window.hpp"
#include "shell/window_settings.hpp"

namespace shell {

// The address a window's web view loads first: its URL, or its app page resolved against
// the front-end location. A page without a front-end location, or one that does not
// resolve, is an error that names the page.
Result<std::string> start_address(const WindowSettings& settings, const Config& config);

// One window's navigation gate. An address that does not parse is refused unasked. A
// window built without a handler refuses every navigation, the start address included:
// an unconfined web view would follow whatever its pages link to.
class NavigationGate {
 public:
  explicit NavigationGate(NavigationHandler handler) : handler_(std::move(handler)) {}

  // Whether the web view's top-level document may go to `address`. The handler may throw
  // (a fatal error): call this inside the application's dispatch.
  bool allows(std::string_view address) const;

  // Whether documents of `origin` may use the page bridge: only a bare origin, exactly as an
  // engine serialises one ("https://host[:port]"), whose documents the window may show.
  bool allows_origin(std::string_view origin) const;

 private:
  NavigationHandler handler_;
};

}  // namespace shell
