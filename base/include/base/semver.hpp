// Semantic Versioning 2.0.0: parsing and precedence.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/expected.hpp"

namespace base::semver {

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;  // dot-separated identifiers after '-'
  std::vector<std::string> build;        // dot-separated identifiers after '+'

  std::string to_string() const;
  // Equality of every part, build metadata included.
  friend bool operator==(const Version&, const Version&) = default;
};

// Precedence: build metadata is ignored, numeric identifiers compare as numbers and
// rank below alphanumeric ones, and a pre-release ranks below its normal version.
std::strong_ordering compare(const Version& a, const Version& b);

// A malformed text fails with a message that says what is wrong and where.
expected<Version, std::string> parse(std::string_view text);

}  // namespace base::semver
