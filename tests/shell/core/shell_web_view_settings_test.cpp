#include <gtest/gtest.h>

#include <functional>

#include "shell/backend/web_view_settings.hpp"

namespace {

// Each window setting that reaches the web view, and the one field it changes.
TEST(WebViewBehaviour, FollowsTheWindowSettingsThatReachTheWebView) {
  struct Case {
    const char* what;
    std::function<void(shell::WindowSettings&)> set;
    std::function<void(shell::WebViewBehaviour&)> expect;
  };
  const Case cases[] = {
      {"devtools on", [](auto& s) { s.devtools = true; }, [](auto& b) { b.dev_tools = true; }},
      {"devtools off", [](auto& s) { s.devtools = false; }, [](auto&) {}},
      {"zoom hot keys", [](auto& s) { s.zoomHotkeysEnabled = true; },
       [](auto& b) { b.zoom_control = b.pinch_zoom = true; }},
      {"scripts off", [](auto& s) { s.javascriptDisabled = true; }, [](auto& b) { b.script = false; }},
      {"autofill off", [](auto& s) { s.generalAutofillEnabled = false; },
       [](auto& b) { b.general_autofill = false; }},
      {"user agent", [](auto& s) { s.userAgent = "UA/1"; }, [](auto& b) { b.user_agent = "UA/1"; }},
      {"drops to the page", [](auto& s) { s.dragDropEnabled = false; },
       [](auto& b) { b.allow_external_drop = true; }},
      {"unrelated title", [](auto& s) { s.title = "x"; }, [](auto&) {}},
  };
  const shell::WebViewBehaviour defaults = shell::web_view_behaviour(shell::WindowSettings{});
  for (const auto& c : cases) {
    shell::WindowSettings settings;
    c.set(settings);
    shell::WebViewBehaviour expected = defaults;
    c.expect(expected);
    EXPECT_EQ(shell::web_view_behaviour(settings), expected) << c.what;
  }
}

}  // namespace
