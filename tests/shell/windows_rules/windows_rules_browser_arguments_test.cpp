// Browser arguments, proxies and the runtime-missing dialog text.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "windows_rules/browser_arguments.hpp"
#include "windows_rules/environment_options.hpp"
#include "windows_rules/runtime_missing_text.hpp"

namespace shell::windows_rules {
namespace {

constexpr std::string_view kDefault =
    "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection "
    "--autoplay-policy=no-user-gesture-required";

TEST(BrowserArguments, DefaultsAreExactlyTheHundredAndFiveCharacters) {
  const std::string args = browser_arguments(BrowserArgumentSettings{});
  EXPECT_EQ(args, kDefault);
  EXPECT_EQ(args.size(), 105U);
}

TEST(BrowserArguments, EveryRow) {
  struct Case {
    const char* name;
    BrowserArgumentSettings settings;
    std::string expected;
  };
  const std::string features = "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection";
  const std::string autoplay = " --autoplay-policy=no-user-gesture-required";
  const std::vector<Case> cases = {
      {"autoplay off", {std::nullopt, false, std::nullopt}, features},
      {"http proxy",
       {std::nullopt, true, Proxy{ProxyKind::kHttp, "proxy.local", 3128}},
       features + autoplay + " --proxy-server=http://proxy.local:3128"},
      {"socks5 proxy, no autoplay",
       {std::nullopt, false, Proxy{ProxyKind::kSocks5, "[::1]", 9050}},
       features + " --proxy-server=socks5://[::1]:9050"},
      {"own arguments replace every row", {"--lang=de", true, Proxy{ProxyKind::kHttp, "p", 1}}, "--lang=de"},
      {"empty own arguments are still passed whole", {"", true, std::nullopt}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(browser_arguments(c.settings), c.expected) << c.name;
}

TEST(BrowserArguments, ProxyFromAddress) {
  struct Case {
    const char* address;
    std::optional<Proxy> expected;
  };
  const std::vector<Case> cases = {
      {"http://proxy.local:3128/", Proxy{ProxyKind::kHttp, "proxy.local", 3128}},
      {"http://proxy.local:80/", Proxy{ProxyKind::kHttp, "proxy.local", 80}},  // the parser drops the default
      {"http://PROXY.local", Proxy{ProxyKind::kHttp, "proxy.local", 80}},
      {"socks5://10.0.0.1:9050", Proxy{ProxyKind::kSocks5, "10.0.0.1", 9050}},
      {"socks5://[::1]", Proxy{ProxyKind::kSocks5, "[::1]", 1080}},
      {"https://proxy.local:8443", std::nullopt},
      {"socks4://proxy.local:1080", std::nullopt},
      {"socks5:///path-only", std::nullopt},
  };
  for (const auto& c : cases) {
    auto parsed = url::parse(c.address);
    ASSERT_TRUE(parsed.has_value()) << c.address;
    EXPECT_EQ(proxy_from_url(*parsed), c.expected) << c.address;
  }
}

TEST(RuntimeMissingDialog, ContentIsThreeParagraphsOfThreeHundredTwelveBytes) {
  const std::string content = runtime_missing_content();
  EXPECT_EQ(content.size(), 312U);
  // Every line ends with a line feed, blank lines between the paragraphs.
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t nl; (nl = content.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(content.substr(start, nl - start));
  EXPECT_EQ(start, content.size()) << "text after the last line feed";
  ASSERT_EQ(lines.size(), 5U);
  EXPECT_EQ(lines[0], "Could not find the WebView2 Runtime.");
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2],
            "Make sure it is installed or download it from "
            "<A href=\"https://developer.microsoft.com/en-us/microsoft-edge/webview2\">"
            "https://developer.microsoft.com/en-us/microsoft-edge/webview2</A>");
  EXPECT_EQ(lines[3], "");
  EXPECT_EQ(lines[4],
            "You may have it installed on another user account, but it is not available for this one.");
}

// The environment options table, one row per option, for a window whose web-view keys are
// all at their defaults (as the main window's are).
TEST(EnvironmentOptions, TheOptionsTable) {
  const auto v = environment_option_values(WebViewEnvironmentSettings{}, "en-US");
  const auto flag = [](bool on) { return on ? "true" : "false"; };
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"AdditionalBrowserArguments", v.additional_browser_arguments},
      {"Language", v.language},
      {"TargetCompatibleBrowserVersion", v.target_compatible_browser_version},
      {"AllowSingleSignOnUsingOSPrimaryAccount", flag(v.allow_single_sign_on_using_os_primary_account)},
      {"ExclusiveUserDataFolderAccess", flag(v.exclusive_user_data_folder_access)},
      {"IsCustomCrashReportingEnabled", flag(v.is_custom_crash_reporting_enabled)},
      {"EnableTrackingPrevention", flag(v.enable_tracking_prevention)},
      {"AreBrowserExtensionsEnabled", flag(v.are_browser_extensions_enabled)},
      {"ChannelSearchKind", std::to_string(v.channel_search_kind)},
      {"ReleaseChannels", std::to_string(v.release_channels)},
      {"ScrollBarStyle", std::to_string(v.scroll_bar_style)},
  };
  const std::map<std::string, std::string> table = {
      {"AdditionalBrowserArguments", std::string(kDefault)},
      {"Language", "en-US"},  // the user's interface language, as the caller found it
      {"TargetCompatibleBrowserVersion", "143.0.3650.58"},
      {"AllowSingleSignOnUsingOSPrimaryAccount", "false"},
      {"ExclusiveUserDataFolderAccess", "false"},
      {"IsCustomCrashReportingEnabled", "false"},
      {"EnableTrackingPrevention", "true"},
      {"AreBrowserExtensionsEnabled", "false"},
      {"ChannelSearchKind", "0"},  // the most stable channel first
      {"ReleaseChannels", "15"},   // stable, beta, dev and canary: 0xF
      {"ScrollBarStyle", "0"},
  };
  ASSERT_EQ(rows.size(), table.size());
  for (const auto& [option, value] : rows) EXPECT_EQ(value, table.at(option)) << option;
}

TEST(EnvironmentOptions, SettingsThatChangeThem) {
  WebViewEnvironmentSettings s;
  s.browser_extensions_enabled = true;
  s.fluent_overlay_scroll_bars = true;
  s.arguments.additional_browser_args = "--x";
  const auto v = environment_option_values(s, "");
  EXPECT_TRUE(v.are_browser_extensions_enabled);
  EXPECT_EQ(v.scroll_bar_style, 1);
  EXPECT_EQ(v.additional_browser_arguments, "--x");
}

}  // namespace
}  // namespace shell::windows_rules
