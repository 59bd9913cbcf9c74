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

bool NavigationGate::allows(std::string_view address) const {
  if (!handler_) return false;
  const auto target = url::parse(address);
  return target.has_value() && handler_(*target);
}

bool NavigationGate::allows_origin(std::string_view origin) const {
  if (!handler_) return false;
  const auto parsed = url::parse(origin);
  return parsed.has_value() && parsed->origin() == origin && handler_(*parsed);
}

}  // namespace shell
