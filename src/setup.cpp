#include "setup.hpp"

#include "navigation_policy.hpp"
#include "shell/window.hpp"

namespace quillory {

shell::SetupResult setup_main_window(shell::App& app) {
  const auto& windows = app.config().app.windows;
  if (windows.empty()) shell::fatal("Quillory window configuration is required");

  // Built from a copy of the first entry; later entries are not this hook's business.
  const shell::WindowSettings settings = windows.front();
  auto builder = shell::WindowBuilder::from_config(app.handle(), settings);
  if (!builder) return base::unexpected(shell::Error(std::move(builder).error()));

  auto window = std::move(*builder)
                    .on_navigation([](const url::Url& target) { return allows_navigation(target); })
                    .build();
  if (!window) return base::unexpected(shell::Error(std::move(window).error()));
  return {};
}

}  // namespace quillory
