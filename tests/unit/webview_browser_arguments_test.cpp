// Browser arguments, proxies and the runtime-missing dialog text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "webview/browser_arguments.hpp"
#include "webview/environment_options.hpp"

namespace shell::webview {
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

TEST(EnvironmentOptions, ValuesForTheDefaultSettings) {
  const auto v = environment_option_values(WebViewEnvironmentSettings{}, "en-US");
  EXPECT_EQ(v.additional_browser_arguments, kDefault);
  EXPECT_EQ(v.language, "en-US");
  EXPECT_EQ(v.target_compatible_browser_version, "143.0.3650.58");
  EXPECT_FALSE(v.allow_single_sign_on_using_os_primary_account);
  EXPECT_FALSE(v.exclusive_user_data_folder_access);
  EXPECT_FALSE(v.is_custom_crash_reporting_enabled);
  EXPECT_TRUE(v.enable_tracking_prevention);
  EXPECT_FALSE(v.are_browser_extensions_enabled);
  EXPECT_EQ(v.channel_search_kind, 0);
  EXPECT_EQ(v.release_channels, 0xFU);
  EXPECT_EQ(v.scroll_bar_style, 0);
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
}  // namespace shell::webview
