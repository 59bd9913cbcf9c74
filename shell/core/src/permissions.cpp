#include "shell/permissions.hpp"

#include <algorithm>

namespace shell {
namespace {

bool matches(const GrantTarget& target, std::string_view window, std::string_view origin) {
  return (target.window == "*" || target.window == window) &&
         (target.origin == "*" || target.origin == origin);
}

bool any_match(const std::map<std::string, std::vector<GrantTarget>, std::less<>>& table,
               std::string_view command, std::string_view window, std::string_view origin) {
  const auto it = table.find(command);
  if (it == table.end()) return false;
  return std::any_of(it->second.begin(), it->second.end(),
                     [&](const GrantTarget& t) { return matches(t, window, origin); });
}

}  // namespace

PermissionAuthority::PermissionAuthority(Catalogue catalogue, Grants grants)
    : catalogue_(std::move(catalogue)), grants_(std::move(grants)) {}

bool PermissionAuthority::allows(std::string_view command, std::string_view window,
                                 std::string_view origin) const {
  // A denial wins over any allowance for the same window and origin.
  if (any_match(grants_.denied_commands, command, window, origin)) return false;
  return any_match(grants_.allowed_commands, command, window, origin);
}

std::size_t permission_count(const Catalogue& catalogue) {
  std::size_t n = 0;
  for (const auto& [name, manifest] : catalogue) n += manifest.permissions.size();
  return n;
}

}  // namespace shell
