// The web view's settings from the window's behaviour. Each newer settings interface is
// asked for on its own: a runtime that lacks one keeps its defaults for those settings.
#include "win32/support/utf16.hpp"
#include "win32/webview2/page.hpp"

namespace shell::win32 {
namespace {

BOOL flag(bool on) {
  return on ? TRUE : FALSE;
}

}  // namespace

HRESULT apply_web_view_settings(wv2::ICoreWebView2& web_view, const WebViewBehaviour& behaviour) {
  ComPtr<wv2::ICoreWebView2Settings> settings;
  HRESULT hr = web_view.get_Settings(settings.put());
  if (SUCCEEDED(hr) && !settings) hr = E_NOINTERFACE;
  if (FAILED(hr)) return hr;

  HRESULT first_failure = S_OK;
  const auto keep = [&first_failure](HRESULT result) {
    if (FAILED(result) && SUCCEEDED(first_failure)) first_failure = result;
  };
  keep(settings->put_IsScriptEnabled(flag(behaviour.script)));
  keep(settings->put_IsWebMessageEnabled(TRUE));  // the bridge's message transport
  keep(settings->put_IsStatusBarEnabled(flag(behaviour.status_bar)));
  keep(settings->put_AreDevToolsEnabled(flag(behaviour.dev_tools)));
  keep(settings->put_AreDefaultContextMenusEnabled(flag(behaviour.default_context_menus)));
  keep(settings->put_IsZoomControlEnabled(flag(behaviour.zoom_control)));

  if (behaviour.user_agent) {
    if (const auto two = settings.query<wv2::ICoreWebView2Settings2>()) {
      const auto agent = to_utf16(*behaviour.user_agent);
      keep(agent ? two->put_UserAgent(agent->c_str()) : E_INVALIDARG);
    }
  }
  if (behaviour.browser_accelerator_keys) {
    if (const auto three = settings.query<wv2::ICoreWebView2Settings3>()) {
      keep(three->put_AreBrowserAcceleratorKeysEnabled(flag(*behaviour.browser_accelerator_keys)));
    }
  }
  if (const auto four = settings.query<wv2::ICoreWebView2Settings4>()) {
    keep(four->put_IsGeneralAutofillEnabled(flag(behaviour.general_autofill)));
  }
  if (const auto five = settings.query<wv2::ICoreWebView2Settings5>()) {
    keep(five->put_IsPinchZoomEnabled(flag(behaviour.pinch_zoom)));
  }
  if (const auto six = settings.query<wv2::ICoreWebView2Settings6>()) {
    keep(six->put_IsSwipeNavigationEnabled(flag(behaviour.swipe_navigation)));
  }
  if (const auto nine = settings.query<wv2::ICoreWebView2Settings9>()) {
    keep(nine->put_IsNonClientRegionSupportEnabled(flag(behaviour.non_client_region_support)));
  }
  return first_failure;
}

}  // namespace shell::win32
