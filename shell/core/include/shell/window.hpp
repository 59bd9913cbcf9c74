// Building windows, each with its web view.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "shell/app.hpp"
#include "shell/error.hpp"
#include "shell/window_settings.hpp"
#include "url/url.hpp"

namespace shell {

// A window's navigation policy: whether the web view's top-level document may navigate to
// a parsed address. Addresses that do not parse are refused before it is asked.
using NavigationPolicy = std::function<bool(const url::Url&)>;

// A handle to a window that the platform owns; dropping it neither closes nor hides it.
class Window {
 public:
  explicit Window(std::string label) : label_(std::move(label)) {}
  const std::string& label() const noexcept { return label_; }

 private:
  std::string label_;
};

class WindowBuilder {
 public:
  // A builder carrying every setting of the entry, for the window and its web view. Fails
  // when the label is taken or the entry names a parent window that does not exist.
  static Result<WindowBuilder> from_config(AppHandle app, const WindowSettings& settings);

  // Installs the navigation policy, replacing any set before.
  WindowBuilder on_navigation(NavigationPolicy policy) &&;

  // Creates the window and its web view and starts loading the entry's address under the
  // policy. The platform keeps the window until it is closed.
  Result<Window> build() &&;

 private:
  WindowBuilder(AppHandle app, WindowSettings settings) : app_(app), settings_(std::move(settings)) {}

  AppHandle app_;
  WindowSettings settings_;
  NavigationPolicy navigation_;
};

}  // namespace shell
