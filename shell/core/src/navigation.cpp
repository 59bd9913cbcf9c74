#include "shell/backend/navigation.hpp"

#include <variant>

namespace shell {

Result<std::string> start_address(const WindowSettings& settings, const Config& config) {
  if (const auto* address = std::get_if<url::Url>(&settings.url)) return address->href();
  const auto& page = std::get<AppPage>(settings.url);
  if (!config.build.front_end_location) {
    return base::unexpected(PlatformError{PlatformError::Kind::kWebView,
                                          "the page '" + page.path + "' needs a front-end location"});
  }
  auto resolved = url::parse(page.path, *config.build.front_end_location);
  if (!resolved) {
    return base::unexpected(
        PlatformError{PlatformError::Kind::kWebView, "the page '" + page.path + "' is not a valid address: " +
                                                         std::string(url::describe(resolved.error()))});
  }
  return resolved->href();
}

bool allows_navigation(const NavigationPolicy& policy, std::string_view address) {
  if (!policy) return false;
  const auto target = url::parse(address);
  return target.has_value() && policy(*target);
}

bool allows_bridge_origin(const NavigationPolicy& policy, std::string_view origin) {
  if (!policy) return false;
  const auto parsed = url::parse(origin);
  return parsed.has_value() && parsed->origin() == origin && policy(*parsed);
}

std::optional<std::string> trusted_bridge_origin(const NavigationPolicy& policy, std::string_view document) {
  if (!policy) return std::nullopt;
  const auto page = url::parse(document);
  // The document itself first: a blob: address takes the origin of the script that made
  // it, and holds whatever that script put there.
  if (!page || !policy(*page)) return std::nullopt;
  std::string origin = page->origin();
  if (!allows_bridge_origin(policy, origin)) return std::nullopt;
  return origin;
}

}  // namespace shell
