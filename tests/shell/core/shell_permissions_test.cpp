// The platform's permission catalogue and the authority's decisions.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "shell/permissions.hpp"

namespace {

// Ten manifests, the core's and nine facilities', with 326 permissions: an allow- and a
// deny- one for each command of a facility, none for the core itself.
TEST(Catalogue, TenManifestsWith326Permissions) {
  const shell::Catalogue catalogue = shell::standard_catalogue();
  std::set<std::string> names;
  std::size_t commands = 0;
  for (const auto& [name, manifest] : catalogue) {
    EXPECT_EQ(name, manifest.name);
    names.insert(name);
    std::set<std::string> allowed, denied;
    for (const auto& [id, permission] : manifest.permissions) {
      allowed.insert(permission.allow.begin(), permission.allow.end());
      denied.insert(permission.deny.begin(), permission.deny.end());
    }
    EXPECT_EQ(allowed, denied) << name;
    EXPECT_EQ(manifest.permissions.size(), 2 * allowed.size()) << name << ": a command named twice";
    commands += allowed.size();
  }
  EXPECT_TRUE(catalogue.at("core").permissions.empty());
  EXPECT_EQ(commands * 2, 326u);
  EXPECT_EQ(names, (std::set<std::string>{"app", "core", "event", "image", "menu", "path", "resources",
                                          "tray", "webview", "window"}));
  EXPECT_EQ(shell::permission_count(catalogue), 326u);
}

TEST(Catalogue, CoreDefaultNamesEveryFacilityDefault) {
  const shell::Catalogue catalogue = shell::standard_catalogue();
  const auto& core = catalogue.at("core");
  std::set<std::string> named(core.default_set.begin(), core.default_set.end());
  std::set<std::string> expected;
  for (std::string_view facility : shell::standard_facilities())
    expected.insert(std::string(facility) + ":default");
  EXPECT_EQ(named, expected);
  EXPECT_EQ(named.size(), 9u);
  // Each named default set exists and names permissions of its own manifest.
  for (const std::string& set : named) {
    const std::string facility = set.substr(0, set.find(':'));
    const auto it = catalogue.find(facility);
    ASSERT_NE(it, catalogue.end()) << set;
    EXPECT_FALSE(it->second.default_set.empty()) << set;
    for (const std::string& id : it->second.default_set)
      EXPECT_TRUE(it->second.permissions.count(id)) << set << " " << id;
  }
}

TEST(Catalogue, PermissionsAreWellFormed) {
  for (const auto& [name, manifest] : shell::standard_catalogue()) {
    for (const auto& [id, permission] : manifest.permissions) {
      SCOPED_TRACE(name + ":" + id);
      EXPECT_EQ(id, permission.identifier);
      EXPECT_FALSE(permission.description.empty());
      // Exactly one command, allowed or denied, and the identifier says which.
      EXPECT_EQ(permission.allow.size() + permission.deny.size(), 1u);
      const std::string& command = permission.allow.empty() ? permission.deny[0] : permission.allow[0];
      EXPECT_EQ(id, (permission.allow.empty() ? "deny-" : "allow-") + command);
      // Its counterpart exists.
      const std::string other = (permission.allow.empty() ? "allow-" : "deny-") + command;
      EXPECT_TRUE(manifest.permissions.count(other)) << other;
      // Default sets only ever allow.
      for (const std::string& member : manifest.default_set)
        EXPECT_EQ(member.rfind("allow-", 0), 0u) << member;
    }
  }
}

// The authority's rules, with grants the program never makes, so that "no" from the empty
// grants means something.
TEST(PermissionAuthority, GrantsAndDenials) {
  shell::Grants grants;
  grants.allowed_commands["window:set-title"] = {{"main", "https://www.example.test"}};
  grants.allowed_commands["path:join"] = {{"*", "*"}};
  grants.denied_commands["path:join"] = {{"secondary", "*"}};
  const shell::PermissionAuthority authority(shell::standard_catalogue(), grants);

  struct Case {
    const char* command;
    const char* window;
    const char* origin;
    bool allowed;
  } cases[] = {
      {"window:set-title", "main", "https://www.example.test", true},
      {"window:set-title", "main", "https://evil.test", false},          // other origin
      {"window:set-title", "other", "https://www.example.test", false},  // other window
      {"window:close", "main", "https://www.example.test", false},       // not granted
      {"path:join", "main", "https://evil.test", true},                  // wildcards
      {"path:join", "secondary", "https://www.example.test", false},     // denial wins
      {"join", "main", "https://evil.test", false},                      // facility missing
  };
  for (const Case& c : cases) {
    EXPECT_EQ(authority.allows(c.command, c.window, c.origin), c.allowed)
        << c.command << " " << c.window << " " << c.origin;
  }
  EXPECT_FALSE(grants.empty());
  EXPECT_TRUE(shell::Grants{}.empty());
}

}  // namespace
