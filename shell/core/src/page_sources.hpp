// The page scripts' text, generated from shell/page/*.js at build time.
#pragma once

#include <string_view>

namespace shell {

namespace page_sources {
extern const std::string_view freeze_prototype_js;
extern const std::string_view ipc_js;
extern const std::string_view bridge_js;
extern const std::string_view drag_region_js;
extern const std::string_view external_drop_js;
}  // namespace page_sources

// The quoted placeholders in bridge.js that the host fills in.
inline constexpr std::string_view kBridgeKeyPlaceholder = "__QUILLORY_BRIDGE_KEY__";
inline constexpr std::string_view kAddressStylePlaceholder = "__QUILLORY_ADDRESS_STYLE__";

}  // namespace shell
