// A broken build for the field test's own tests: the web view keeps zoom by Ctrl with the
// wheel and lets dropped files through to the page.
#include "shell/backend/web_view_settings.hpp"

// The linker's --wrap option gives these names, and they link as C names with C++ types: the
// caller and callee are both this program's C++. (GCC, which builds it, does not warn.)
#ifdef __clang__
#pragma clang diagnostic ignored "-Wreturn-type-c-linkage"
#endif
// NOLINTBEGIN(bugprone-reserved-identifier)
extern "C" shell::WebViewBehaviour __real__ZN5shell18web_view_behaviourERKNS_14WindowSettingsE(
    const shell::WindowSettings&);

extern "C" shell::WebViewBehaviour __wrap__ZN5shell18web_view_behaviourERKNS_14WindowSettingsE(
    const shell::WindowSettings& settings) {
  shell::WebViewBehaviour behaviour = __real__ZN5shell18web_view_behaviourERKNS_14WindowSettingsE(settings);
  behaviour.zoom_control = true;
  behaviour.allow_external_drop = true;
  return behaviour;
}
// NOLINTEND(bugprone-reserved-identifier)
