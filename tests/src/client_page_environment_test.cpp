// What the client's context makes of the hosted page's environment.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "app_context.hpp"
#include "quillory/deployment.hpp"
#include "shell/backend/web_view_settings.hpp"
#include "shell/bridge.hpp"

namespace {

TEST(PageEnvironment, MainWindowWebViewFollowsTheSettingsTable) {
  const auto context = quillory::build_app_context();
  const auto b = shell::web_view_behaviour(context.config.app.windows.front());
  EXPECT_FALSE(b.status_bar);
  EXPECT_TRUE(b.default_context_menus);
  EXPECT_FALSE(b.dev_tools);
  EXPECT_FALSE(b.zoom_control);
  EXPECT_FALSE(b.pinch_zoom);
  EXPECT_FALSE(b.browser_accelerator_keys.has_value()) << "left to the runtime";
  EXPECT_FALSE(b.swipe_navigation);
  EXPECT_TRUE(b.script);
  EXPECT_TRUE(b.general_autofill);
  EXPECT_TRUE(b.non_client_region_support);
  EXPECT_FALSE(b.user_agent.has_value());
  EXPECT_FALSE(b.allow_external_drop);
  EXPECT_TRUE(b.real_time_communication);
  EXPECT_TRUE(b.media_capabilities);
  EXPECT_TRUE(b.encrypted_media);
}

TEST(PageEnvironment, EveryPageFreezesThePrototypeFirstAndGetsNoPublicInterface) {
  const auto context = quillory::build_app_context();
  EXPECT_FALSE(context.config.app.with_global_page_interface);
  const std::array<std::uint8_t, 16> bytes{};
  const shell::BridgeKey key(bytes);
  const auto scripts = shell::page_scripts(key, context.config.app.security, shell::AddressStyle::kHttpHost);
  ASSERT_FALSE(scripts.empty());
  EXPECT_EQ(scripts.front().name, "freeze_prototype.js");
  EXPECT_TRUE(scripts.front().all_frames);
}

TEST(PageEnvironment, EveryCommandOfThePageIsRefused) {
  const auto context = quillory::build_app_context();
  const std::array<std::uint8_t, 16> bytes{};
  const shell::BridgeKey key(bytes);
  const shell::PageBridge bridge(key, context.authority);
  const std::string origin = "https://" + std::string(quillory::deployment::kServiceWwwHost);
  for (const auto& [facility, manifest] : context.authority.catalogue()) {
    for (const auto& [id, permission] : manifest.permissions) {
      for (const auto& command : permission.allow) {
        shell::BridgeCall call;
        call.command = "plugin:" + facility + "|" + command;
        call.key = std::string(key.script_text());
        const auto answer = bridge.answer(call, "main", origin);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->body, "Command " + call.command + " not allowed by ACL");
      }
    }
  }
}

}  // namespace
