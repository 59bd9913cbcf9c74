// Where a window's web view may go, decided once for both backends: the address it starts
// at, which navigations go ahead, and which origins may use the page bridge. A backend
// hands the engine's addresses in and applies the answers.
#pragma once

#include <optional>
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

// Whether a window's web view may go to `address` under its policy. An address that does
// not parse is refused unasked. A window built without a policy refuses every navigation,
// the start address included: an unconfined web view would follow whatever its pages link
// to. The policy may throw (a fatal error): call this inside the backend's dispatch.
bool allows_navigation(const NavigationPolicy& policy, std::string_view address);

// Whether documents of `origin` may use the page bridge: only a bare origin, exactly as an
// engine serialises one ("https://host[:port]"), whose documents the policy lets the window
// show.
bool allows_bridge_origin(const NavigationPolicy& policy, std::string_view origin);

// The origin a document may use the page bridge as, from the document's address as the
// engine reports it: its origin, when the policy lets the window show the document itself
// and allows_bridge_origin allows that origin; nothing otherwise. The policy is asked about
// the document's own address, so a blob: document, which has the origin of the script that
// made it, is refused unless the policy shows blob: addresses; opaque origins (about:,
// data:, file:) and addresses that do not parse are refused. The policy may throw, as for
// allows_navigation.
std::optional<std::string> trusted_bridge_origin(const NavigationPolicy& policy, std::string_view document);

}  // namespace shell
