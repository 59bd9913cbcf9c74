// What a window's web view lets the page and the user do, derived from the window's
// settings. Each backend applies it with its own engine's settings and handlers (the field
// names follow the Windows runtime's settings, which name most of them).
//
// Not settings, the same for every window on both backends: new-window requests open
// nothing; downloads go to the download folder within the limits of downloads.hpp; a page's close
// request destroys the window; the page's title never becomes the window's; permission
// requests are left to the engine (an engine without a prompt of its own gets the
// backend's, which asks the user and grants nothing itself).
#pragma once

#include <optional>
#include <string>

#include "shell/window_settings.hpp"

namespace shell {

struct WebViewBehaviour {
  bool status_bar = false;            // no address preview when a link is hovered
  bool default_context_menus = true;  // the engine's own context menu
  bool dev_tools = false;             // inspector, its keys and its menu entry
  bool zoom_control = false;          // Ctrl with the wheel, Ctrl with plus or minus
  bool pinch_zoom = false;
  std::optional<bool> browser_accelerator_keys;  // empty: the engine's default (on)
  bool swipe_navigation = false;
  bool script = true;
  bool general_autofill = true;
  bool non_client_region_support = true;  // CSS app-region: drag acts as title bar
  std::optional<std::string> user_agent;  // empty: the engine's own
  bool allow_external_drop = false;       // files dropped on the window go to the page
  // What the Windows runtime gives every page and an engine may ship turned off: calls
  // (WebRTC, camera and microphone streams), media capabilities and encrypted media.
  bool real_time_communication = true;
  bool media_capabilities = true;
  bool encrypted_media = true;

  friend bool operator==(const WebViewBehaviour&, const WebViewBehaviour&) = default;
};

WebViewBehaviour web_view_behaviour(const WindowSettings& settings);

}  // namespace shell
