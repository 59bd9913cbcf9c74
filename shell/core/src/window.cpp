#include "shell/window.hpp"

#include "app_state.hpp"

namespace shell {

Result<WindowBuilder> WindowBuilder::from_config(AppHandle app, const WindowSettings& settings) {
  const detail::Backend& backend = *app.state().backend;
  if (backend.has_window(settings.label)) {
    return base::unexpected(PlatformError{PlatformError::Kind::kLabel,
                                          "a window labelled '" + settings.label + "' already exists"});
  }
  if (settings.parent && !backend.has_window(*settings.parent)) {
    return base::unexpected(PlatformError{PlatformError::Kind::kLabel,
                                          "the parent window '" + *settings.parent + "' does not exist"});
  }
  return WindowBuilder(app, settings);
}

WindowBuilder WindowBuilder::on_navigation(NavigationPolicy policy) && {
  navigation_ = std::move(policy);
  return std::move(*this);
}

Result<Window> WindowBuilder::build() && {
  detail::AppState& state = app_.state();
  if (auto created = state.backend->create_window(settings_, std::move(navigation_)); !created) {
    return base::unexpected(std::move(created).error());
  }
  return Window(settings_.label);
}

}  // namespace shell
