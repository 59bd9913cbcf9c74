#include "app_context.hpp"

#include <string>
#include <string_view>

#include "base/semver.hpp"
#include "default_window_icon.hpp"
#include "navigation_policy.hpp"
#include "quillory/deployment.hpp"
#include "shell/error.hpp"
#include "url/url.hpp"

namespace quillory {
namespace {

constexpr std::string_view kDescription = "Quillory social introduction and conversation application";
constexpr std::string_view kExecutableName = "quillory";
constexpr std::string_view kIconPath = "icons/icon.png";

std::string login_address() {
  return "https://" + std::string(deployment::kServiceWwwHost) + "/login";
}

url::Url parse_address(std::string_view text) {
  auto parsed = url::parse(text);
  if (!parsed) {
    shell::fatal("the compiled-in address \"" + std::string(text) +
                 "\" is not a valid URL: " + std::string(url::describe(parsed.error())));
  }
  return std::move(*parsed);
}

base::semver::Version parse_version(std::string_view text) {
  auto parsed = base::semver::parse(text);
  if (!parsed) {
    shell::fatal("the compiled-in version \"" + std::string(text) +
                 "\" is not a semantic version: " + parsed.error());
  }
  return std::move(*parsed);
}

// Only the settings that differ from the platform's defaults are written out; `devtools`
// is set to off rather than left to the platform.
WindowSettings main_window(std::string_view title, const std::string& address) {
  WindowSettings window;
  window.label = "main";
  window.create = false;  // the set-up hook creates it, with the navigation policy
  window.url = parse_address(address);
  window.center = true;
  window.width = 1180;
  window.height = 820;
  window.minWidth = 390;
  window.minHeight = 650;
  window.title = std::string(title);
  window.devtools = false;
  return window;
}

SecuritySettings security_settings() {
  SecuritySettings security;
  security.content_security_policy.reset();
  security.freeze_prototype = true;
  security.asset_protocol = shell::AssetProtocol{false, {}};
  security.pattern = shell::BridgePattern::kBrownfield;
  security.headers.reset();
  return security;
}

}  // namespace

AppContext build_app_context() {
  const std::string address = login_address();

  shell::Config config;
  config.product_name = std::string(deployment::kProductName);
  config.version = std::string(deployment::kVersion);
  config.identifier = std::string(deployment::kIdentifier);
  config.app.windows.push_back(main_window(config.product_name, address));
  config.app.security = security_settings();
  config.app.tray_icon.reset();
  config.app.with_global_page_interface = false;
  config.build.front_end_location = parse_address(address);
  config.bundle.icons = {std::string(kIconPath)};

  PackageMetadata package{
      config.product_name,       parse_version(config.version), std::string(deployment::kAuthor),
      std::string(kDescription), std::string(kExecutableName),
  };

  shell::PermissionAuthority authority(shell::standard_catalogue(), shell::Grants{});

  return AppContext{
      std::move(config),
      std::move(package),
      std::nullopt,
      shell::Image{icons::default_window_icon(), static_cast<std::uint32_t>(icons::DEFAULT_WINDOW_ICON_SIZE),
                   static_cast<std::uint32_t>(icons::DEFAULT_WINDOW_ICON_SIZE)},
      shell::EmbeddedAssets{},
      std::move(authority),
      std::nullopt,
  };
}

}  // namespace quillory
