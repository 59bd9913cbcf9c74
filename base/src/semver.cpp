#include "base/semver.hpp"

#include <algorithm>
#include <limits>

#include "base/ascii.hpp"

namespace base::semver {
namespace {

bool is_identifier_char(char c) {
  return is_ascii_digit(c) || is_ascii_alpha(c) || c == '-';
}
bool all_digits(std::string_view s) {
  for (char c : s)
    if (!is_ascii_digit(c)) return false;
  return !s.empty();
}

std::string quoted(std::string_view s) {
  return "\"" + std::string(s) + "\"";
}

expected<std::uint64_t, std::string> parse_number(std::string_view part, const char* name) {
  if (part.empty()) return unexpected(std::string(name) + " version is empty");
  if (!all_digits(part))
    return unexpected(std::string(name) + " version " + quoted(part) + " is not a number");
  if (part.size() > 1 && part[0] == '0')
    return unexpected(std::string(name) + " version " + quoted(part) + " has a leading zero");
  std::uint64_t value = 0;
  for (char c : part) {
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
      return unexpected(std::string(name) + " version " + quoted(part) + " is too large");
    value = value * 10 + digit;
  }
  return value;
}

expected<std::vector<std::string>, std::string> parse_identifiers(std::string_view text, const char* what,
                                                                  bool numeric_rules) {
  std::vector<std::string> out;
  if (text.empty()) return unexpected(std::string(what) + " is empty");
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = text.find('.', start);
    const std::string_view id =
        text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (id.empty()) return unexpected(std::string(what) + " has an empty identifier");
    for (char c : id)
      if (!is_identifier_char(c))
        return unexpected(std::string(what) + " identifier " + quoted(id) +
                          " may hold only ASCII letters, digits and hyphens");
    if (numeric_rules && all_digits(id) && id.size() > 1 && id[0] == '0')
      return unexpected(std::string(what) + " identifier " + quoted(id) + " has a leading zero");
    out.emplace_back(id);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return out;
}

// Compares two digit strings without leading zeros as numbers of any size.
std::strong_ordering compare_numeric(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return a.size() <=> b.size();
  return a.compare(b) <=> 0;
}

}  // namespace

expected<Version, std::string> parse(std::string_view text) {
  const auto fail = [&](const std::string& why) {
    return unexpected("invalid semantic version " + quoted(text) + ": " + why);
  };
  std::string_view rest = text;
  std::string_view build_text, pre_text;
  bool has_build = false, has_pre = false;
  if (const auto plus = rest.find('+'); plus != std::string_view::npos) {
    build_text = rest.substr(plus + 1);
    rest = rest.substr(0, plus);
    has_build = true;
  }
  if (const auto dash = rest.find('-'); dash != std::string_view::npos) {
    pre_text = rest.substr(dash + 1);
    rest = rest.substr(0, dash);
    has_pre = true;
  }
  std::string_view parts[3];
  for (int i = 0; i < 3; ++i) {
    const auto dot = rest.find('.');
    if (i < 2 && dot == std::string_view::npos)
      return fail("expected three dot-separated numbers (major.minor.patch)");
    if (i == 2 && dot != std::string_view::npos)
      return fail("expected three dot-separated numbers, found more");
    parts[i] = rest.substr(0, dot);
    rest = dot == std::string_view::npos ? std::string_view{} : rest.substr(dot + 1);
  }
  Version v;
  const char* names[3] = {"major", "minor", "patch"};
  std::uint64_t* fields[3] = {&v.major, &v.minor, &v.patch};
  for (int i = 0; i < 3; ++i) {
    auto n = parse_number(parts[i], names[i]);
    if (!n) return fail(n.error());
    *fields[i] = *n;
  }
  if (has_pre) {
    auto ids = parse_identifiers(pre_text, "pre-release", true);
    if (!ids) return fail(ids.error());
    v.pre_release = std::move(*ids);
  }
  if (has_build) {
    auto ids = parse_identifiers(build_text, "build metadata", false);
    if (!ids) return fail(ids.error());
    v.build = std::move(*ids);
  }
  return v;
}

std::strong_ordering compare(const Version& a, const Version& b) {
  if (auto c = a.major <=> b.major; std::is_neq(c)) return c;
  if (auto c = a.minor <=> b.minor; std::is_neq(c)) return c;
  if (auto c = a.patch <=> b.patch; std::is_neq(c)) return c;
  if (a.pre_release.empty() || b.pre_release.empty()) return a.pre_release.empty() <=> b.pre_release.empty();
  const std::size_t n = std::min(a.pre_release.size(), b.pre_release.size());
  for (std::size_t i = 0; i < n; ++i) {
    const std::string& x = a.pre_release[i];
    const std::string& y = b.pre_release[i];
    const bool xn = all_digits(x), yn = all_digits(y);
    std::strong_ordering c = std::strong_ordering::equal;
    if (xn && yn)
      c = compare_numeric(x, y);
    else if (xn != yn)
      c = xn ? std::strong_ordering::less : std::strong_ordering::greater;
    else
      c = x.compare(y) <=> 0;
    if (std::is_neq(c)) return c;
  }
  return a.pre_release.size() <=> b.pre_release.size();
}

std::string Version::to_string() const {
  std::string s = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  const auto join = [&s](char lead, const std::vector<std::string>& ids) {
    if (ids.empty()) return;
    s += lead;
    for (std::size_t i = 0; i < ids.size(); ++i) {
      if (i) s += '.';
      s += ids[i];
    }
  };
  join('-', pre_release);
  join('+', build);
  return s;
}

}  // namespace base::semver
