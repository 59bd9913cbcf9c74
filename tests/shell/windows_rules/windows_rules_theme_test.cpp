// The frame-theme decision as a table of system answers and Windows builds.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "windows_rules/theme.hpp"

namespace shell::windows_rules {
namespace {

// Answers from a table, remembering which were asked.
class TableQueries final : public ThemeQueries {
 public:
  TableQueries(std::optional<std::uint32_t> light, std::optional<bool> ordinal132,
               std::optional<bool> contrast)
      : light_(light), ordinal132_(ordinal132), contrast_(contrast) {}
  std::optional<std::uint32_t> apps_use_light_theme() override {
    asked += 'R';
    return light_;
  }
  std::optional<bool> should_apps_use_dark_mode() override {
    asked += 'O';
    return ordinal132_;
  }
  std::optional<bool> high_contrast_on() override {
    asked += 'H';
    return contrast_;
  }
  std::string asked;

 private:
  std::optional<std::uint32_t> light_;
  std::optional<bool> ordinal132_;
  std::optional<bool> contrast_;
};

constexpr WindowsVersion kOld{10, 0, 17134};
constexpr WindowsVersion k1809{10, 0, 17763};
constexpr WindowsVersion k1903{10, 0, 18362};
constexpr WindowsVersion kNew{10, 0, 22631};
constexpr WindowsVersion kWin7{6, 1, 7601};

constexpr auto L = FrameTheme::kLight;
constexpr auto D = FrameTheme::kDark;
constexpr auto none = std::nullopt;

TEST(FrameTheme, FollowsTheSystem) {
  struct Case {
    std::optional<std::uint32_t> registry;  // AppsUseLightTheme; none: unreadable
    std::optional<bool> ordinal132;         // none: entry point missing
    std::optional<bool> contrast;           // none: query fails
    FrameTheme expected;
    const char* asked;
  };
  const std::vector<Case> cases = {
      {0U, none, false, D, "RH"},    {0U, none, true, L, "RH"},
      {0U, none, none, D, "RH"},                                 // failing high-contrast query keeps dark
      {0U, false, false, D, "RH"},                               // the registry wins over ordinal 132
      {1U, true, false, L, "R"},     {2U, true, false, L, "R"},  // any value but 0 is light
      {none, true, false, D, "ROH"}, {none, true, true, L, "ROH"},
      {none, true, none, D, "ROH"},  {none, false, false, L, "RO"},
      {none, none, false, L, "RO"},  // neither source: light
  };
  for (const WindowsVersion v : {k1809, k1903, kNew}) {
    for (const auto& c : cases) {
      TableQueries q(c.registry, c.ordinal132, c.contrast);
      EXPECT_EQ(decide_frame_theme(v, std::nullopt, q), c.expected)
          << "build " << v.build << " registry " << (c.registry ? std::to_string(*c.registry) : "-");
      EXPECT_EQ(q.asked, c.asked);
    }
  }
}

TEST(FrameTheme, ExplicitThemeIsTakenUnchangedWithoutAsking) {
  for (auto theme : {L, D}) {
    TableQueries q(0U, true, true);
    EXPECT_EQ(decide_frame_theme(kNew, theme, q), theme);
    EXPECT_EQ(q.asked, "");
  }
}

TEST(FrameTheme, BelowBuild17763EverythingIsLightAndNothingIsAsked) {
  for (WindowsVersion v : {kOld, kWin7, WindowsVersion{10, 0, 17762}, WindowsVersion{11, 0, 22000}}) {
    for (std::optional<FrameTheme> explicit_theme :
         {std::optional<FrameTheme>{}, std::optional<FrameTheme>{D}}) {
      TableQueries q(0U, true, false);
      EXPECT_EQ(decide_frame_theme(v, explicit_theme, q), L) << v.major << "." << v.minor << "." << v.build;
      EXPECT_EQ(q.asked, "");
    }
  }
}

TEST(FrameTheme, BuildGates) {
  struct Case {
    std::uint32_t build;
    bool supported;
    DarkModeOptIn opt_in;
    std::uint32_t attribute;
  };
  const std::vector<Case> cases = {
      {17762, false, DarkModeOptIn::kNone, 19},
      {17763, true, DarkModeOptIn::kAllowDarkModeForApp, 19},
      {18361, true, DarkModeOptIn::kAllowDarkModeForApp, 19},
      {18362, true, DarkModeOptIn::kSetPreferredAppMode, 19},
      {18985, true, DarkModeOptIn::kSetPreferredAppMode, 19},
      {18986, true, DarkModeOptIn::kSetPreferredAppMode, 20},
      {26100, true, DarkModeOptIn::kSetPreferredAppMode, 20},
  };
  for (const auto& c : cases) {
    const WindowsVersion v{10, 0, c.build};
    EXPECT_EQ(dark_frames_supported(v), c.supported) << c.build;
    EXPECT_EQ(dark_mode_opt_in(v), c.opt_in) << c.build;
    EXPECT_EQ(dark_mode_window_attribute(v), c.attribute) << c.build;
  }
}

TEST(FrameTheme, PageColourSchemeMatchesTheFrame) {
  EXPECT_EQ(preferred_color_scheme(L), 1);
  EXPECT_EQ(preferred_color_scheme(D), 2);
}

}  // namespace
}  // namespace shell::windows_rules
