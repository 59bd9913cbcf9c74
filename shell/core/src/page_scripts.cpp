// The scripts every page gets, from the .js files in shell/page compiled into the program.
#include "page_sources.hpp"
#include "shell/bridge.hpp"
#include "shell/error.hpp"

namespace shell {
namespace {

// Writes `value` over the one quoted placeholder the script holds for it.
std::string fill(std::string_view script, std::string_view placeholder, std::string_view value) {
  const auto at = script.find(placeholder);
  if (at == std::string_view::npos || script.find(placeholder, at + 1) != std::string_view::npos) {
    fatal("the bridge script does not hold exactly one " + std::string(placeholder));
  }
  std::string filled(script.substr(0, at));
  filled += value;
  filled += script.substr(at + placeholder.size());
  return filled;
}

}  // namespace

std::vector<PageScript> page_scripts(const BridgeKey& key, const SecuritySettings& security,
                                     AddressStyle style) {
  if (security.pattern != BridgePattern::kBrownfield)
    fatal("the page bridge supports only the brownfield pattern");
  std::vector<PageScript> scripts;
  // Every document, frames included: nothing may add to what all objects inherit.
  if (security.freeze_prototype)
    scripts.push_back({"freeze_prototype.js", std::string(page_sources::freeze_prototype_js), true});
  scripts.push_back({"ipc.js", std::string(page_sources::ipc_js), false});
  std::string bridge = fill(page_sources::bridge_js, kBridgeKeyPlaceholder, key.script_text());
  bridge = fill(bridge, kAddressStylePlaceholder,
                style == AddressStyle::kHttpHost ? "http-host" : "custom-scheme");
  scripts.push_back({"bridge.js", std::move(bridge), false});
  scripts.push_back({"drag_region.js", std::string(page_sources::drag_region_js), false});
  return scripts;
}

PageScript external_drop_guard_script() {
  return {"external_drop.js", std::string(page_sources::external_drop_js), true};
}

}  // namespace shell
