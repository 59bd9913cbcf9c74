#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/semver.hpp"

namespace {

using base::semver::compare;
using base::semver::parse;
using base::semver::Version;

TEST(Semver, ValidForms) {
  struct Case {
    const char* text;
    Version expected;
  };
  const std::vector<Case> cases = {
      {"1.0.1", {1, 0, 1, {}, {}}},
      {"0.0.0", {0, 0, 0, {}, {}}},
      {"10.20.30", {10, 20, 30, {}, {}}},
      {"1.0.0-alpha", {1, 0, 0, {"alpha"}, {}}},
      {"1.0.0-alpha.1", {1, 0, 0, {"alpha", "1"}, {}}},
      {"1.0.0-0.3.7", {1, 0, 0, {"0", "3", "7"}, {}}},
      {"1.0.0-x.7.z.92", {1, 0, 0, {"x", "7", "z", "92"}, {}}},
      {"1.0.0-x-y-z.--", {1, 0, 0, {"x-y-z", "--"}, {}}},
      {"1.0.0-alpha+001", {1, 0, 0, {"alpha"}, {"001"}}},  // build identifiers may lead with zero
      {"1.0.0+20130313144700", {1, 0, 0, {}, {"20130313144700"}}},
      {"1.0.0-beta+exp.sha.5114f85", {1, 0, 0, {"beta"}, {"exp", "sha", "5114f85"}}},
      {"1.0.0+21AF26D3----117B344092BD", {1, 0, 0, {}, {"21AF26D3----117B344092BD"}}},
      {"1.0.0-0A.is.legal", {1, 0, 0, {"0A", "is", "legal"}, {}}},
      {"18446744073709551615.0.0", {18446744073709551615ULL, 0, 0, {}, {}}},
  };
  for (const auto& c : cases) {
    auto v = parse(c.text);
    ASSERT_TRUE(v.has_value()) << c.text << ": " << v.error();
    EXPECT_EQ(*v, c.expected) << c.text;
    EXPECT_EQ(v->to_string(), c.text);
  }
}

TEST(Semver, InvalidFormsSayWhatIsWrong) {
  struct Case {
    const char* text;
    const char* says;
  };
  const std::vector<Case> cases = {
      {"", "three dot-separated numbers"},
      {"1", "three dot-separated numbers"},
      {"1.2", "three dot-separated numbers"},
      {"1.2.3.4", "found more"},
      {"01.0.0", "major version \"01\" has a leading zero"},
      {"1.02.0", "minor version \"02\" has a leading zero"},
      {"1.0.00", "patch version \"00\" has a leading zero"},
      {"1..0", "minor version is empty"},
      {"a.b.c", "major version \"a\" is not a number"},
      {" 1.0.0", "is not a number"},
      {"1.0.0 ", "is not a number"},
      {"v1.0.0", "is not a number"},
      {"1.0.0-", "pre-release is empty"},
      {"1.0.0+", "build metadata is empty"},
      {"1.0.0-alpha..1", "pre-release has an empty identifier"},
      {"1.0.0-01", "pre-release identifier \"01\" has a leading zero"},
      {"1.0.0-alpha_beta", "may hold only ASCII letters, digits and hyphens"},
      {"1.0.0+build.", "build metadata has an empty identifier"},
      {"1.0.0+a+b", "may hold only"},
      {"18446744073709551616.0.0", "too large"},
      {"-1.0.0", "three dot-separated numbers"},
  };
  for (const auto& c : cases) {
    auto v = parse(c.text);
    ASSERT_FALSE(v.has_value()) << c.text << " parsed as " << v->to_string();
    EXPECT_NE(v.error().find(c.says), std::string::npos) << c.text << ": " << v.error();
    EXPECT_NE(v.error().find(std::string("\"") + c.text + "\""), std::string::npos) << v.error();
  }
}

TEST(Semver, PrecedenceFollowsTheOrderingRules) {
  // Each entry ranks strictly above the previous one.
  const std::vector<const char*> ascending = {
      "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta",
      "1.0.0-beta",  "1.0.0-beta.2",  "1.0.0-beta.11",
      "1.0.0-rc.1",  "1.0.0",         "1.0.1",
      "1.1.0",       "2.0.0-0",       "2.0.0-1",
      "2.0.0-a",     "2.0.0",         "2.1.1",
      "10.0.0",
  };
  for (std::size_t i = 0; i < ascending.size(); ++i) {
    for (std::size_t j = 0; j < ascending.size(); ++j) {
      auto a = parse(ascending[i]), b = parse(ascending[j]);
      ASSERT_TRUE(a && b);
      EXPECT_EQ(compare(*a, *b), i <=> j) << ascending[i] << " vs " << ascending[j];
    }
  }
}

TEST(Semver, BuildMetadataDoesNotAffectPrecedence) {
  auto a = parse("1.0.0+one"), b = parse("1.0.0+two"), c = parse("1.0.0-rc.1+x");
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(compare(*a, *b), std::strong_ordering::equal);
  EXPECT_FALSE(*a == *b);
  EXPECT_EQ(compare(*c, *a), std::strong_ordering::less);
  // Numeric identifiers longer than any integer type still compare as numbers.
  auto big = parse("1.0.0-99999999999999999999999"), small = parse("1.0.0-100000000000000000000000");
  ASSERT_TRUE(big && small);
  EXPECT_EQ(compare(*big, *small), std::strong_ordering::less);
}

}  // namespace
