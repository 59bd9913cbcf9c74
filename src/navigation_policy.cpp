#include "navigation_policy.hpp"

#include <variant>

namespace quillory {
namespace {

constexpr std::string_view kScheme = "https";

// Length first, then the bytes: most refused hosts differ in length.
bool same_text(std::string_view a, std::string_view b) noexcept {
  return a.size() == b.size() && a == b;
}

bool is_service_host(std::string_view serialised) noexcept {
  return same_text(serialised, deployment::kServiceWwwHost) ||
         same_text(serialised, deployment::kServiceApexHost);
}

}  // namespace

bool allows_navigation(const url::Url& target) noexcept {
  if (!same_text(target.scheme, kScheme)) return false;
  // The parser leaves the port absent for https's default 443.
  if (target.port.has_value() && *target.port != 443) return false;
  if (!target.host.has_value()) return false;
  // A domain and an opaque host serialise as their stored text. An IPv4 address
  // serialises to digits and dots, an IPv6 address inside brackets and an empty host to
  // nothing; the configure step rejects service names of those shapes, so they never match.
  if (const auto* domain = std::get_if<url::Domain>(&*target.host)) return is_service_host(domain->name);
  if (const auto* opaque = std::get_if<url::OpaqueHost>(&*target.host)) return is_service_host(opaque->value);
  return false;
}

}  // namespace quillory
