// Which runtime the loader picks, and how it reads its overrides.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "windows_rules/runtime_search.hpp"

namespace shell::windows_rules {
namespace {

constexpr auto S = Channel::kStable;
constexpr auto B = Channel::kBeta;
constexpr auto Dv = Channel::kDev;
constexpr auto C = Channel::kCanary;

LoaderOverrides ov(std::initializer_list<std::pair<LoaderSetting, std::string>> values) {
  LoaderOverrides o;
  for (const auto& [setting, value] : values) override_slot(o, setting) = value;
  return o;
}

TEST(RuntimeSearch, ReleaseChannelLists) {
  struct Case {
    const char* text;
    std::uint32_t mask;
  };
  const std::vector<Case> cases = {
      {"0", 0x1},
      {"1", 0x2},
      {"2", 0x4},
      {"3", 0x8},
      {"0,2", 0x5},
      {"2,0", 0x5},
      {"0,1,2,3", 0xF},
      {"3,3,3", 0x8},
      {" 2 , 3", 0xC},
      // Invalid entries count as the stable channel.
      {"", 0x1},
      {"x", 0x1},
      {"4", 0x1},
      {"-1", 0x1},
      {"1,x", 0x3},
      {"1,,2", 0x7},
      {"2,", 0x5},
      {"0x2", 0x1},
      {"99999999999999999999", 0x1},
      {"1.5", 0x1},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_release_channels(c.text), c.mask) << '"' << c.text << '"';
}

TEST(RuntimeSearch, SearchKindValues) {
  EXPECT_EQ(parse_search_kind("1"), SearchKind::kLeastStable);
  EXPECT_EQ(parse_search_kind(" 1 "), SearchKind::kLeastStable);
  for (const char* text : {"0", "", "2", "-1", "yes", "1x", "01x"})
    EXPECT_EQ(parse_search_kind(text), SearchKind::kMostStable) << '"' << text << '"';
}

// search kind × release-channel mask × installed channels × overrides.
TEST(RuntimeSearch, ChoiceTable) {
  struct Case {
    const char* name;
    RuntimeRequest request;
    LoaderOverrides overrides;
    std::map<Channel, std::string> installed;
    RuntimeChoice::Kind kind;
    std::optional<Channel> channel;
    std::vector<Channel> asked;  // the channels looked up, in order
  };
  using K = RuntimeChoice::Kind;
  const std::map<Channel, std::string> all = {{S, "s"}, {B, "b"}, {Dv, "d"}, {C, "c"}};
  const std::map<Channel, std::string> beta_canary = {{B, "b"}, {C, "c"}};
  const std::vector<Case> cases = {
      {"defaults take the stable runtime", {}, {}, all, K::kInstalled, S, {S}},
      {"least stable first", {"", SearchKind::kLeastStable, 0xF}, {}, all, K::kInstalled, C, {C}},
      {"stable missing: beta", {}, {}, beta_canary, K::kInstalled, B, {S, B}},
      {"least stable, canary missing",
       {"", SearchKind::kLeastStable, 0xF},
       {},
       {{S, "s"}, {Dv, "d"}},
       K::kInstalled,
       Dv,
       {C, Dv}},
      {"mask without stable", {"", SearchKind::kMostStable, 0xE}, {}, all, K::kInstalled, B, {B}},
      {"mask of canary only, canary missing",
       {"", SearchKind::kMostStable, 0x8},
       {},
       {{S, "s"}},
       K::kNotFound,
       std::nullopt,
       {C}},
      {"empty mask finds nothing",
       {"", SearchKind::kMostStable, 0x0},
       {},
       all,
       K::kNotFound,
       std::nullopt,
       {}},
      {"nothing installed", {}, {}, {}, K::kNotFound, std::nullopt, {S, B, Dv, C}},
      {"override: channels 1,3 most stable",
       {},
       ov({{LoaderSetting::kReleaseChannels, "3,1"}}),
       all,
       K::kInstalled,
       B,
       {B}},
      {"override: channels and least stable",
       {},
       ov({{LoaderSetting::kReleaseChannels, "1,3"}, {LoaderSetting::kChannelSearchKind, "1"}}),
       all,
       K::kInstalled,
       C,
       {C}},
      {"override: invalid channel entry means stable",
       {"", SearchKind::kMostStable, 0x8},
       ov({{LoaderSetting::kReleaseChannels, "beta"}}),
       all,
       K::kInstalled,
       S,
       {S}},
      {"override: search kind 0 turns the app's least-stable back",
       {"", SearchKind::kLeastStable, 0xF},
       ov({{LoaderSetting::kChannelSearchKind, "0"}}),
       all,
       K::kInstalled,
       S,
       {S}},
      {"legacy preference reverses",
       {},
       ov({{LoaderSetting::kReleaseChannelPreference, "1"}}),
       all,
       K::kInstalled,
       C,
       {C}},
      {"search kind wins over the legacy preference",
       {},
       ov({{LoaderSetting::kChannelSearchKind, "0"}, {LoaderSetting::kReleaseChannelPreference, "1"}}),
       all,
       K::kInstalled,
       S,
       {S}},
      {"fixed folder wins over channels",
       {},
       ov({{LoaderSetting::kBrowserExecutableFolder, "C:\\rt\\143.0.3650.58"},
           {LoaderSetting::kReleaseChannels, "3"}}),
       all,
       K::kFixedVersion,
       std::nullopt,
       {}},
      {"the app's fixed folder",
       {"runtime", SearchKind::kMostStable, 0xF},
       {},
       {},
       K::kFixedVersion,
       std::nullopt,
       {}},
      {"empty folder override searches",
       {"runtime", SearchKind::kMostStable, 0xF},
       ov({{LoaderSetting::kBrowserExecutableFolder, ""}}),
       all,
       K::kInstalled,
       S,
       {S}},
      {"the Edge browser's folder is refused",
       {},
       ov({{LoaderSetting::kBrowserExecutableFolder,
            "C:\\Program Files (x86)\\Microsoft\\EDGE\\application\\143.0.1.2"}}),
       all,
       K::kUnsupportedFolder,
       std::nullopt,
       {}},
  };
  for (const auto& c : cases) {
    std::vector<Channel> asked;
    const auto choice = choose_runtime(apply_overrides(c.request, c.overrides),
                                       [&](Channel ch) -> std::optional<std::string> {
                                         asked.push_back(ch);
                                         auto it = c.installed.find(ch);
                                         if (it == c.installed.end()) return std::nullopt;
                                         return it->second;
                                       });
    EXPECT_EQ(choice.kind, c.kind) << c.name;
    EXPECT_EQ(choice.channel, c.channel) << c.name;
    EXPECT_EQ(asked, c.asked) << c.name;
    if (c.channel) {
      EXPECT_EQ(choice.folder, c.installed.at(*c.channel)) << c.name;
    }
  }
}

TEST(RuntimeSearch, PolicyLookupOrder) {
  using R = PolicyRoot;
  EXPECT_EQ(policy_lookup_order(LoaderSetting::kReleaseChannels, "Quillory.App", "quillory.exe"),
            (std::vector<PolicyValue>{{R::kMachine, "Quillory.App"},
                                      {R::kMachine, "quillory.exe"},
                                      {R::kMachine, "*"},
                                      {R::kUser, "Quillory.App"},
                                      {R::kUser, "quillory.exe"},
                                      {R::kUser, "*"}}));
  // No model ID: the file name, then "*"; never "*" for the user data folder.
  EXPECT_EQ(
      policy_lookup_order(LoaderSetting::kBrowserExecutableFolder, std::nullopt, "quillory.exe"),
      (std::vector<PolicyValue>{
          {R::kMachine, "quillory.exe"}, {R::kMachine, "*"}, {R::kUser, "quillory.exe"}, {R::kUser, "*"}}));
  EXPECT_EQ(policy_lookup_order(LoaderSetting::kUserDataFolder, "", "quillory.exe"),
            (std::vector<PolicyValue>{{R::kMachine, "quillory.exe"}, {R::kUser, "quillory.exe"}}));
}

TEST(RuntimeSearch, OverrideNames) {
  // A misspelt name is an override that silently never applies.
  struct Case {
    LoaderSetting setting;
    std::string_view variable, policy_sub_key;
  };
  const std::vector<Case> cases = {
      {LoaderSetting::kBrowserExecutableFolder, "WEBVIEW2_BROWSER_EXECUTABLE_FOLDER",
       "BrowserExecutableFolder"},
      {LoaderSetting::kUserDataFolder, "WEBVIEW2_USER_DATA_FOLDER", "UserDataFolder"},
      {LoaderSetting::kAdditionalBrowserArguments, "WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS",
       "AdditionalBrowserArguments"},
      {LoaderSetting::kReleaseChannels, "WEBVIEW2_RELEASE_CHANNELS", "ReleaseChannels"},
      {LoaderSetting::kChannelSearchKind, "WEBVIEW2_CHANNEL_SEARCH_KIND", "ChannelSearchKind"},
      {LoaderSetting::kReleaseChannelPreference, "WEBVIEW2_RELEASE_CHANNEL_PREFERENCE",
       "ReleaseChannelPreference"},
  };
  ASSERT_EQ(cases.size(), kLoaderSettings.size());
  for (const auto& c : cases) {
    EXPECT_EQ(environment_variable(c.setting), c.variable);
    EXPECT_EQ(policy_key(c.setting),
              "Software\\Policies\\Microsoft\\Edge\\WebView2\\" + std::string(c.policy_sub_key));
    LoaderOverrides o;
    override_slot(o, c.setting) = "x";
    for (LoaderSetting s : kLoaderSettings) {
      if (s == c.setting) continue;
      EXPECT_FALSE(override_slot(o, s).has_value()) << c.variable;
    }
  }
}

TEST(RuntimeSearch, AdditionalArgumentsAreAppended) {
  EXPECT_EQ(append_browser_arguments("--a --b", std::nullopt), "--a --b");
  EXPECT_EQ(append_browser_arguments("--a --b", std::string("--remote-debugging-port=9222")),
            "--a --b --remote-debugging-port=9222");
  EXPECT_EQ(append_browser_arguments("--a", std::string("")), "--a");
  EXPECT_EQ(append_browser_arguments("--a", std::string("  ")), "--a");
  EXPECT_EQ(append_browser_arguments("", std::string("--c")), "--c");
}

TEST(RuntimeSearch, Versions) {
  struct Case {
    const char* text;
    std::optional<RuntimeVersion> version;
  };
  const std::vector<Case> cases = {
      {"143.0.3650.58", RuntimeVersion{143, 0, 3650, 58}},
      {"86.0.616.0", RuntimeVersion{86, 0, 616, 0}},
      {"143.0.3650", std::nullopt},
      {"143.0.3650.58.1", std::nullopt},
      {"143..3650.58", std::nullopt},
      {"143.0.3650.58 ", std::nullopt},
      {"a.b.c.d", std::nullopt},
      {"", std::nullopt},
      {"4294967296.0.0.0", std::nullopt},
      {"143.0.3650.", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_runtime_version(c.text), c.version) << c.text;
  EXPECT_TRUE(meets_runtime_floor({86, 0, 616, 0}));
  EXPECT_TRUE(meets_runtime_floor({143, 0, 3650, 58}));
  EXPECT_FALSE(meets_runtime_floor({86, 0, 615, 99}));
  EXPECT_FALSE(meets_runtime_floor({85, 9, 9999, 0}));
}

TEST(RuntimeSearch, FolderAndVersionText) {
  EXPECT_EQ(
      last_path_component("C:\\Program Files (x86)\\Microsoft\\EdgeWebView\\Application\\143.0.3650.58"),
      "143.0.3650.58");
  EXPECT_EQ(last_path_component("C:\\x\\143.0.3650.58\\\\"), "143.0.3650.58");
  EXPECT_EQ(last_path_component("C:/x/1.2.3.4"), "1.2.3.4");
  EXPECT_EQ(last_path_component("1.2.3.4"), "1.2.3.4");
  EXPECT_EQ(last_path_component(""), "");
  EXPECT_EQ(runtime_version_text("143.0.3650.58", S), "143.0.3650.58");
  EXPECT_EQ(runtime_version_text("143.0.3650.58", std::nullopt), "143.0.3650.58");
  EXPECT_EQ(runtime_version_text("144.0.1.2", B), "144.0.1.2 Beta");
  EXPECT_EQ(runtime_version_text("144.0.1.2", C), "144.0.1.2 Canary");
}

// EdgeUpdate's application GUIDs, under which the loader reads each channel's install
// folder (ClientState\{GUID}, value "EBWebView").
TEST(RuntimeSearch, EachChannelHasEdgeUpdatesApplicationGuid) {
  struct Case {
    Channel channel;
    std::string_view guid;
  };
  const Case cases[] = {
      {Channel::kStable, "{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"},  // the WebView2 Runtime
      {Channel::kBeta, "{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}"},
      {Channel::kDev, "{0D50BFEC-CD6A-4F9A-964C-C7416E3ACB10}"},
      {Channel::kCanary, "{65C35B14-6C1D-4122-AC46-7148CC9D6497}"},
  };
  for (const auto& c : cases) EXPECT_EQ(channel_guid(c.channel), c.guid) << static_cast<int>(c.channel);
}

}  // namespace
}  // namespace shell::windows_rules
