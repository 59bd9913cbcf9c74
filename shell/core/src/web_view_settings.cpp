#include "shell/backend/web_view_settings.hpp"

namespace shell {

WebViewBehaviour web_view_behaviour(const WindowSettings& s) {
  WebViewBehaviour b;
  b.dev_tools = s.devtools.value_or(false);
  // Page zoom follows the window's zoom hot-key setting, pinches included.
  b.zoom_control = s.zoomHotkeysEnabled;
  b.pinch_zoom = s.zoomHotkeysEnabled;
  b.script = !s.javascriptDisabled;
  b.general_autofill = s.generalAutofillEnabled;
  b.user_agent = s.userAgent;
  // With the platform's own drop handling on, the host takes the drops, not the page.
  b.allow_external_drop = !s.dragDropEnabled;
  return b;
}

}  // namespace shell
