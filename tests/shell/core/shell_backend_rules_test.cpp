// The rules both backends take from the core: the start address, the navigation policy (one
// fail-closed rule for a window without one), the bridge's origin check, the bridge's address
// and the limits on what a page sends.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "shell/backend/bridge_transport.hpp"
#include "shell/backend/navigation.hpp"

namespace {

using shell::AddressStyle;
using shell::allows_bridge_origin;
using shell::allows_navigation;
using shell::NavigationPolicy;
using shell::trusted_bridge_origin;

url::Url parsed(std::string_view text) {
  auto u = url::parse(text);
  EXPECT_TRUE(u.has_value()) << text;
  return *u;
}

// Allows the service's host on any port, as a navigation policy of hosts alone does.
NavigationPolicy service_policy() {
  return [](const url::Url& target) {
    return target.protocol() == "https:" && target.hostname() == "app.quillory.test";
  };
}

TEST(NavigationPolicy, IsAskedOnlyAboutAddressesThatParse) {
  int asked = 0;
  const NavigationPolicy policy = [&asked](const url::Url& target) {
    ++asked;
    return target.hostname() == "app.quillory.test";
  };
  EXPECT_TRUE(allows_navigation(policy, "https://app.quillory.test/inbox"));
  EXPECT_FALSE(allows_navigation(policy, "https://elsewhere.test/"));
  EXPECT_EQ(asked, 2);
  for (const std::string_view bad :
       {"", "no scheme", "https://", "http://[::1", "https://app.quillory.test:99999/"}) {
    EXPECT_FALSE(allows_navigation(policy, bad)) << bad;
  }
  EXPECT_EQ(asked, 2);
}

TEST(NavigationPolicy, AWindowWithoutOneRefusesEverything) {
  // The Linux backend used to let such a window go anywhere.
  const NavigationPolicy none;
  for (const std::string_view address :
       {"https://app.quillory.test/", "https://elsewhere.test/", "about:blank", "data:text/html,x"}) {
    EXPECT_FALSE(allows_navigation(none, address)) << address;
  }
  EXPECT_FALSE(allows_bridge_origin(none, "https://app.quillory.test"));
}

TEST(NavigationPolicy, OnlyABareOriginAsSerialisedMayUseTheBridge) {
  const NavigationPolicy policy = service_policy();
  const struct {
    std::string_view origin;
    bool allowed;
  } cases[] = {
      {"https://app.quillory.test", true},
      {"https://app.quillory.test:8443", true},  // the policy decides about ports
      {"https://app.quillory.test/", false},     // an address, not an origin
      {"https://app.quillory.test/inbox", false},
      {"https://APP.quillory.test", false},      // not as an engine serialises it
      {"https://app.quillory.test:443", false},  // the default port is never written
      {"https://user@app.quillory.test", false},
      {"https://app.quillory.test.", false},
      {"http://app.quillory.test", false},  // the policy refuses plain http
      {"https://elsewhere.test", false},
      {"null", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(allows_bridge_origin(policy, c.origin), c.allowed) << c.origin;
}

// As the program's navigation policy: https on the default port, exactly one of the service's two hosts.
NavigationPolicy two_host_policy() {
  return [](const url::Url& target) {
    return target.scheme == "https" && !target.port &&
           (target.hostname() == "www.quillory.test" || target.hostname() == "quillory.test");
  };
}

TEST(NavigationPolicy, ADocumentMayUseTheBridgeAsItsOriginOnlyWhenTheWindowMayShowIt) {
  const NavigationPolicy policy = two_host_policy();
  const struct {
    std::string_view document;
    std::optional<std::string_view> origin;
  } cases[] = {
      {"https://www.quillory.test/inbox?id=1#top", "https://www.quillory.test"},
      {"https://quillory.test/", "https://quillory.test"},
      {"https://www.quillory.test:443/", "https://www.quillory.test"},  // the default port, elided
      {"http://www.quillory.test/", std::nullopt},
      {"https://www.quillory.test:8443/", std::nullopt},
      {"https://www.quillory.test./", std::nullopt},  // another origin to the engine
      // Read as the engine would, then given as it serialises the origin.
      {"HTTPS://WWW.Quillory.TEST/Inbox", "https://www.quillory.test"},
      // Credentials belong to the address, not to its origin; the service's name as
      // credentials is another host's address.
      {"https://user:secret@www.quillory.test/", "https://www.quillory.test"},
      {"https://www.quillory.test@elsewhere.test/", std::nullopt},
      {"https://elsewhere.test/", std::nullopt},
      // Opaque origins.
      {"about:blank", std::nullopt},
      {"about:srcdoc", std::nullopt},
      {"data:text/html,<script>ipc.postMessage(1)</script>", std::nullopt},
      {"file:///home/user/www.quillory.test.html", std::nullopt},
      // Of the service's origin, with whatever the script that made it put in it.
      {"blob:https://www.quillory.test/3f2504e0-4f89-11d3-9a0c-0305e82c3301", std::nullopt},
      // Addresses that do not parse.
      {"https://www.quillory.test:99999/", std::nullopt},
      {"https://", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto origin = trusted_bridge_origin(policy, c.document);
    EXPECT_EQ(origin, c.origin ? std::optional<std::string>(*c.origin) : std::nullopt) << c.document;
  }
  EXPECT_EQ(trusted_bridge_origin(NavigationPolicy(), "https://www.quillory.test/"), std::nullopt);
}

TEST(StartAddress, TheWindowsAddressOrItsPageUnderTheFrontEnd) {
  shell::Config config;
  shell::WindowSettings window;
  window.url = parsed("https://app.quillory.test/start?x=1");
  EXPECT_EQ(shell::start_address(window, config).value(), "https://app.quillory.test/start?x=1");

  window.url = shell::AppPage{"index.html"};
  const auto missing = shell::start_address(window, config);
  ASSERT_FALSE(missing.has_value());
  EXPECT_NE(missing.error().message.find("'index.html' needs a front-end location"), std::string::npos);

  config.build.front_end_location = parsed("https://app.quillory.test/ui/");
  EXPECT_EQ(shell::start_address(window, config).value(), "https://app.quillory.test/ui/index.html");
  window.url = shell::AppPage{"/root.html#top"};
  EXPECT_EQ(shell::start_address(window, config).value(), "https://app.quillory.test/root.html#top");

  window.url = shell::AppPage{"http://[::1"};
  const auto invalid = shell::start_address(window, config);
  ASSERT_FALSE(invalid.has_value());
  EXPECT_EQ(invalid.error().kind, shell::PlatformError::Kind::kWebView);
  EXPECT_NE(invalid.error().message.find("'http://[::1' is not a valid address"), std::string::npos);
}

TEST(BridgeRequestPath, RecognisesOnlyTheBridgeAddressOfItsStyle) {
  const struct {
    std::string_view address;
    AddressStyle style;
    std::optional<std::string> path;
  } cases[] = {
      {"http://quillory-ipc.localhost/ping", AddressStyle::kHttpHost, "/ping"},
      {"http://QUILLORY-IPC.localhost/plugin%3Ax%7Cy", AddressStyle::kHttpHost, "/plugin%3Ax%7Cy"},
      {"http://quillory-ipc.localhost", AddressStyle::kHttpHost, "/"},
      {"https://quillory-ipc.localhost/ping", AddressStyle::kHttpHost, std::nullopt},
      {"http://quillory-ipc.localhost.elsewhere.test/ping", AddressStyle::kHttpHost, std::nullopt},
      {"http://elsewhere.test/quillory-ipc.localhost/", AddressStyle::kHttpHost, std::nullopt},
      {"http://localhost/ping", AddressStyle::kHttpHost, std::nullopt},
      {"quillory-ipc://localhost/ping", AddressStyle::kHttpHost, std::nullopt},
      {"quillory-ipc://localhost/ping", AddressStyle::kCustomScheme, "/ping"},
      {"quillory-ipc://elsewhere/ping", AddressStyle::kCustomScheme, std::nullopt},
      {"quillory-ipc:/ping", AddressStyle::kCustomScheme, std::nullopt},
      {"http://quillory-ipc.localhost/ping", AddressStyle::kCustomScheme, std::nullopt},
      {"http://quillory-ipc.localhost:99999/ping", AddressStyle::kHttpHost, std::nullopt},
      {"", AddressStyle::kCustomScheme, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shell::bridge_request_path(c.address, c.style), c.path) << c.address;
  }
}

TEST(BoundedBody, KeepsABodyUpToTheLimitAndDropsOneBeyondIt) {
  shell::BoundedBody body(10);
  EXPECT_TRUE(body.append("12345"));
  EXPECT_TRUE(body.append(""));
  EXPECT_TRUE(body.append("67890"));  // exactly the limit
  EXPECT_FALSE(body.too_large());
  EXPECT_EQ(body.text(), "1234567890");
  EXPECT_FALSE(body.append("1"));
  EXPECT_TRUE(body.too_large());
  EXPECT_EQ(body.text(), "");
  EXPECT_FALSE(body.append("x"));  // nothing is kept after the limit was passed
  EXPECT_EQ(body.text(), "");

  shell::BoundedBody one_chunk(4);
  EXPECT_FALSE(one_chunk.append("12345"));
  EXPECT_TRUE(one_chunk.too_large());

  shell::BoundedBody bridge;  // the bridge's own limit
  const std::string limit(shell::kMaxBridgeRequestBytes, 'a');
  EXPECT_TRUE(bridge.append(limit));
  EXPECT_FALSE(bridge.append("a"));
}

TEST(MessageSize, RefusesPastTheLimitWithALineNamingTheWindow) {
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(shell::message_size_allowed(shell::kMaxBridgeRequestBytes, "main"));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(shell::message_size_allowed(shell::kMaxBridgeRequestBytes + 1, "main"));
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("window 'main' was larger than 4194304 bytes"), std::string::npos) << said;
}

}  // namespace
