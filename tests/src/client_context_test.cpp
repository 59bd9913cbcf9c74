// The compiled-in application context against the numbers it must hold.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "app_context.hpp"
#include "default_window_icon.hpp"
#include "navigation_policy.hpp"
#include "quillory/deployment.hpp"
#include "start.hpp"

namespace {

using quillory::build_app_context;

const quillory::AppContext& context() {
  static const quillory::AppContext built = build_app_context();
  return built;
}

const shell::WindowSettings& main_window() {
  const auto& windows = context().config.app.windows;
  EXPECT_EQ(windows.size(), 1u);
  return windows.at(0);
}

std::string login_address() {
  return "https://" + std::string(quillory::deployment::kServiceWwwHost) + "/login";
}

TEST(AppContext, Identity) {
  const auto& c = context().config;
  EXPECT_EQ(c.product_name, "Quillory");
  EXPECT_EQ(c.version, "1.0.1");
  EXPECT_EQ(c.identifier, quillory::deployment::kIdentifier);
  // The identifier is the service's domain in reverse, then a label for the client.
  const std::string apex(quillory::deployment::kServiceApexHost);
  const auto dot = apex.rfind('.');
  ASSERT_NE(dot, std::string::npos);
  const std::string reversed = apex.substr(dot + 1) + "." + apex.substr(0, dot) + ".";
  EXPECT_EQ(c.identifier.rfind(reversed, 0), 0u) << c.identifier;
  EXPECT_GT(c.identifier.size(), reversed.size());
}

// The window's 61 keys as the program hands them to the platform, against the settings table:
// the value this program gives each key and the platform's default for it. Values are
// written as the table writes them: "on", "off", "unset", numbers, quoted texts.
struct KeyRow {
  const char* key;
  std::string value;
  std::string platform_default;  // empty: left to the platform, not checked
};

const std::vector<KeyRow>& settings_table() {
  static const std::vector<KeyRow> rows = [] {
    const std::string login = "https://" + std::string(quillory::deployment::kServiceWwwHost) + "/login";
    std::vector<KeyRow> table = {
        {"label", "\"main\"", "\"main\""},
        {"create", "off", "on"},
        {"url", login, "page index.html"},
        {"userAgent", "unset", "unset"},
        {"dragDropEnabled", "on", "on"},
        {"center", "on", "off"},
        {"width", "1180", "800"},
        {"height", "820", "600"},
        {"minWidth", "390", "unset"},
        {"minHeight", "650", "unset"},
        {"title", "\"Quillory\"", ""},
        {"theme", "unset", "unset"},
        {"additionalBrowserArgs", "unset", "unset"},
        {"incognito", "off", "off"},
        {"parent", "unset", "unset"},
        {"proxyUrl", "unset", "unset"},
        {"zoomHotkeysEnabled", "off", "off"},
        {"browserExtensionsEnabled", "off", "off"},
        {"devtools", "off", "unset"},
        {"dataDirectory", "unset", "unset"},
        {"scrollBarStyle", "\"default\"", "\"default\""},
        {"generalAutofillEnabled", "on", "on"},
        {"titleBarStyle", "the first, plain style", "the first, plain style"},
    };
    // Every other key holds the platform's default.
    for (const char* key : {"resizable", "maximizable", "minimizable", "closable", "focus", "focusable",
                            "visible", "decorations", "shadow", "allowLinkPreview"})
      table.push_back({key, "on", "on"});
    for (const char* key :
         {"fullscreen", "transparent", "maximized", "alwaysOnBottom", "alwaysOnTop", "visibleOnAllWorkspaces",
          "contentProtected", "skipTaskbar", "hiddenTitle", "acceptFirstMouse", "useHttpsScheme",
          "javascriptDisabled", "disableInputAccessoryView"})
      table.push_back({key, "off", "off"});
    for (const char* key :
         {"x", "y", "maxWidth", "maxHeight", "preventOverflow", "windowClassname", "trafficLightPosition",
          "tabbingIdentifier", "windowEffects", "backgroundColor", "backgroundThrottling",
          "dataStoreIdentifier", "activityName", "createdByActivityName", "requestedBySceneIdentifier"})
      table.push_back({key, "unset", "unset"});
    return table;
  }();
  return rows;
}

// One setting in the table's words. A set value of a kind the table never sets shows as
// "set", which matches no row.
template <class T>
std::string in_table_words(const T& value) {
  if constexpr (std::is_same_v<T, bool>) {
    return value ? "on" : "off";
  } else if constexpr (std::is_same_v<T, double>) {
    std::ostringstream out;
    out << value;
    return out.str();
  } else if constexpr (std::is_same_v<T, std::string>) {
    return "\"" + value + "\"";
  } else if constexpr (std::is_same_v<T, url::Url>) {
    return value.href();
  } else if constexpr (std::is_same_v<T, shell::WebviewUrl>) {
    if (const auto* page = std::get_if<shell::AppPage>(&value)) return "page " + page->path;
    return std::get<url::Url>(value).href();
  } else if constexpr (std::is_same_v<T, shell::ScrollBarStyle>) {
    return value == shell::ScrollBarStyle::kDefault ? "\"default\"" : "\"fluentOverlay\"";
  } else if constexpr (std::is_same_v<T, shell::TitleBarStyle>) {
    return value == shell::TitleBarStyle::kVisible ? "the first, plain style" : "another style";
  } else if constexpr (requires { value.has_value(); }) {
    if (!value) return "unset";
    if constexpr (requires { in_table_words(*value); }) return in_table_words(*value);
    return "set";
  } else {
    return "set";
  }
}

std::map<std::string, std::string> in_table_words(const shell::WindowSettings& settings) {
  std::map<std::string, std::string> words;
  std::size_t keys = 0;
  shell::WindowSettings::for_each_key(settings, [&](std::string_view key, const auto& value) {
    ++keys;
    words.emplace(std::string(key), in_table_words(value));
  });
  EXPECT_EQ(keys, words.size()) << "a key visited twice";
  return words;
}

// The record's keys are the table's 61, each once, by the configuration's names: none
// missing, none renamed, none added.
TEST(AppContext, WindowKeysAreTheTableKeys) {
  std::set<std::string> table;
  for (const auto& row : settings_table())
    EXPECT_TRUE(table.insert(row.key).second) << "twice in the table: " << row.key;
  EXPECT_EQ(table.size(), 61u);
  std::vector<std::string> visited;
  shell::WindowSettings defaults;
  shell::WindowSettings::for_each_key(defaults,
                                      [&](std::string_view key, const auto&) { visited.emplace_back(key); });
  const std::set<std::string> keys(visited.begin(), visited.end());
  EXPECT_EQ(keys.size(), visited.size()) << "a key visited twice";
  EXPECT_EQ(keys, table);
}

// What the entry point builds (on the context thread) and hands to the platform.
TEST(AppContext, MainWindowHoldsTheTableValues) {
  const shell::AppContext shipped = quillory::build_app_context_on_its_thread();
  ASSERT_EQ(shipped.config.app.windows.size(), 1u);
  const auto actual = in_table_words(shipped.config.app.windows.front());
  EXPECT_EQ(actual.size(), 61u);
  for (const auto& row : settings_table()) {
    const auto found = actual.find(row.key);
    ASSERT_NE(found, actual.end()) << "the window settings have no key " << row.key;
    EXPECT_EQ(found->second, row.value) << row.key;
  }
}

// A default-made record is what the platform gives a key the program leaves alone.
TEST(AppContext, DefaultRecordHoldsThePlatformDefaults) {
  const auto actual = in_table_words(shell::WindowSettings{});
  EXPECT_EQ(actual.size(), 61u);
  for (const auto& row : settings_table()) {
    const auto found = actual.find(row.key);
    ASSERT_NE(found, actual.end()) << "the window settings have no key " << row.key;
    if (!row.platform_default.empty()) {
      EXPECT_EQ(found->second, row.platform_default) << row.key;
    }
  }
}

// The nine keys that differ from the platform's defaults, and no other.
TEST(AppContext, MainWindowDiffersFromDefaultsInExactlyNineKeys) {
  const shell::WindowSettings defaults;
  shell::WindowSettings actual = main_window();
  std::set<std::string> differing;
  std::size_t keys = 0;
  shell::WindowSettings::for_each_key(actual, [&](std::string_view key, const auto& value) {
    ++keys;
    bool same = false;
    shell::WindowSettings::for_each_key(defaults, [&](std::string_view other, const auto& default_value) {
      if constexpr (std::is_same_v<decltype(value), decltype(default_value)>) {
        if (other == key) same = value == default_value;
      }
    });
    if (!same) differing.emplace(key);
  });
  EXPECT_EQ(keys, 61u);
  EXPECT_EQ(differing, (std::set<std::string>{"create", "url", "center", "width", "height", "minWidth",
                                              "minHeight", "title", "devtools"}));
}

TEST(AppContext, WindowAddressEqualsFrontEndLocation) {
  const auto* address = std::get_if<url::Url>(&main_window().url);
  ASSERT_NE(address, nullptr) << "an absolute address, not an app page";
  const auto& front_end = context().config.build.front_end_location;
  ASSERT_TRUE(front_end.has_value());
  EXPECT_EQ(*address, *front_end);
  EXPECT_EQ(address->href(), login_address());
  EXPECT_EQ(address->scheme, "https");
  EXPECT_FALSE(address->port.has_value()) << "the default port 443";
  EXPECT_EQ(address->hostname(), quillory::deployment::kServiceWwwHost);
  EXPECT_EQ(address->pathname(), "/login");
  EXPECT_FALSE(address->query.has_value());
  EXPECT_FALSE(address->fragment.has_value());
  EXPECT_TRUE(quillory::allows_navigation(*address)) << "the start address passes the navigation policy";
  // The service serves the front end: nothing of it is compiled in.
  EXPECT_EQ(context().assets, shell::EmbeddedAssets{});
}

// Whole records against what the platform makes by default, so that a value set by mistake
// anywhere in them shows: the security settings differ only in the frozen prototype; there
// is no tray icon, global page interface, plug-in or second application icon.
TEST(AppContext, SecurityAndGlobalsAreThePlatformDefaultsButTheFrozenPrototype) {
  const auto& app = context().config.app;
  shell::SecuritySettings security;
  EXPECT_FALSE(security.freeze_prototype) << "the platform's default, which the program changes";
  security.freeze_prototype = true;
  EXPECT_EQ(app.security, security);
  EXPECT_EQ(app.security.pattern, shell::BridgePattern::kBrownfield);
  shell::AppSettings expected;
  expected.windows = app.windows;
  expected.security = security;
  EXPECT_EQ(app, expected);
  EXPECT_EQ(context().config.plugins, (std::map<std::string, std::string>{}));
  EXPECT_FALSE(context().plugin_scripts.has_value());
  EXPECT_FALSE(context().app_icon.has_value());
}

// The packaging settings are the platform's defaults but for one icon, and that icon is a
// file of the sources.
TEST(AppContext, PackagingIsThePlatformDefaultButItsIcon) {
  const auto& bundle = context().config.bundle;
  shell::BundleSettings expected;
  expected.icons = {"icons/icon.png"};
  EXPECT_EQ(bundle, expected);
  for (const std::string& icon : bundle.icons) {
    std::ifstream file(std::string(QUILLORY_SOURCE_DIR) + "/" + icon, std::ios::binary);
    EXPECT_TRUE(file.good()) << icon;
    char signature[8] = {};
    file.read(signature, sizeof signature);
    EXPECT_EQ(std::string(signature, sizeof signature), std::string("\x89PNG\r\n\x1a\n", 8)) << icon;
  }
}

TEST(AppContext, PackageMetadata) {
  const auto& p = context().package;
  EXPECT_EQ(p.name, "Quillory");
  EXPECT_EQ(p.version.major, 1u);
  EXPECT_EQ(p.version.minor, 0u);
  EXPECT_EQ(p.version.patch, 1u);
  EXPECT_TRUE(p.version.pre_release.empty());
  EXPECT_TRUE(p.version.build.empty());
  EXPECT_EQ(p.version.to_string(), context().config.version);
  EXPECT_EQ(p.authors, quillory::deployment::kAuthor);
  EXPECT_EQ(p.description, "Quillory social introduction and conversation application");
  EXPECT_EQ(p.executable_name, "quillory");
}

TEST(AppContext, DefaultWindowIcon) {
  const auto& icon = context().default_window_icon;
  ASSERT_TRUE(icon.has_value());
  EXPECT_EQ(icon->width, 32u);
  EXPECT_EQ(icon->height, 32u);
  ASSERT_EQ(icon->rgba.size(), 4096u);
  std::set<std::uint32_t> colours;
  for (std::size_t i = 0; i < icon->rgba.size(); i += 4) {
    EXPECT_EQ(icon->rgba[i + 3], 255) << "pixel " << i / 4;
    colours.insert(std::uint32_t{icon->rgba[i]} << 16 | std::uint32_t{icon->rgba[i + 1]} << 8 |
                   icon->rgba[i + 2]);
  }
  EXPECT_GT(colours.size(), 3u) << "a picture, not a filled square";
  // The context refers to the program's constant pixels instead of copying them.
  EXPECT_EQ(icon->rgba.data(), quillory::icons::DEFAULT_WINDOW_ICON.data());
}

TEST(AppContext, CatalogueUnchangedAndGrantsEmpty) {
  const auto& authority = context().authority;
  EXPECT_EQ(authority.catalogue(), shell::standard_catalogue());
  EXPECT_TRUE(authority.grants().empty());
}

TEST(AppContext, EmptyGrantsAnswerNo) {
  const auto& authority = context().authority;
  const std::string service = "https://" + std::string(quillory::deployment::kServiceWwwHost);
  // Every command of the catalogue, from the real window and others, from every origin.
  std::size_t asked = 0;
  for (const auto& [name, manifest] : authority.catalogue()) {
    for (const auto& [id, permission] : manifest.permissions) {
      for (const auto& command : permission.allow) {
        for (const char* window : {"main", "other", "*", ""}) {
          for (const std::string& origin : {service, std::string("https://evil.test"), std::string("*"),
                                            std::string("null"), std::string()}) {
            EXPECT_FALSE(authority.allows(name + ":" + command, window, origin));
            ++asked;
          }
        }
      }
    }
  }
  EXPECT_EQ(asked, 163u * 4 * 5);
  EXPECT_FALSE(authority.allows("unknown:command", "main", service));
}

TEST(AppContext, TwoBuildsAreEqual) {
  const quillory::AppContext again = build_app_context();
  EXPECT_EQ(again.config, context().config);
  EXPECT_EQ(again.package.version, context().package.version);
  EXPECT_EQ(again.default_window_icon, context().default_window_icon);
  EXPECT_EQ(again.authority, context().authority);
  EXPECT_EQ(again.assets, context().assets);
}

}  // namespace
