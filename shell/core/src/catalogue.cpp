// The platform's standard permission catalogue: one manifest per facility, with an
// allow- and a deny- permission for each of its commands, and the core manifest whose
// default set names every facility's default set.
#include <array>
#include <span>
#include <string>
#include <string_view>

#include "shell/permissions.hpp"

namespace shell {
namespace {

struct Command {
  std::string_view name;
  bool in_default_set;  // harmless enough for every page that is granted the defaults
};

constexpr std::array<Command, 14> kAppCommands{{
    {"query-name", true},
    {"query-version", true},
    {"query-identifier", true},
    {"query-platform-version", true},
    {"query-theme", true},
    {"change-theme", false},
    {"show-all", false},
    {"hide-all", false},
    {"default-icon", true},
    {"quit", false},
    {"restart", false},
    {"data-stores", false},
    {"remove-data-store", false},
    {"launch-kind", true},
}};

constexpr std::array<Command, 5> kEventCommands{{
    {"subscribe", true},
    {"unsubscribe", true},
    {"publish", true},
    {"publish-to", true},
    {"list-subscriptions", true},
}};

constexpr std::array<Command, 7> kImageCommands{{
    {"create", true},
    {"decode", true},
    {"load-file", false},
    {"pixels", true},
    {"dimensions", true},
    {"encode-png", true},
    {"release", true},
}};

constexpr std::array<Command, 26> kMenuCommands{{
    {"create", true},
    {"release", true},
    {"append-entry", true},
    {"prepend-entry", true},
    {"insert-entry", true},
    {"remove-entry", true},
    {"remove-entry-at", true},
    {"list-entries", true},
    {"find-entry", true},
    {"show-context", true},
    {"build-standard", true},
    {"attach-to-app", true},
    {"attach-to-window", true},
    {"detach", true},
    {"entry-label", true},
    {"relabel-entry", true},
    {"entry-enabled", true},
    {"enable-entry", true},
    {"set-shortcut", true},
    {"entry-checked", true},
    {"check-entry", true},
    {"entry-icon", true},
    {"set-entry-icon", true},
    {"attach-help", true},
    {"attach-window-list", true},
    {"refresh", true},
}};

constexpr std::array<Command, 12> kPathCommands{{
    {"known-folder", true},
    {"resolve", true},
    {"normalise", true},
    {"join", true},
    {"parent-of", true},
    {"extension-of", true},
    {"file-name-of", true},
    {"is-absolute", true},
    {"separator", true},
    {"list-separator", true},
    {"temp-folder", true},
    {"home-folder", true},
}};

constexpr std::array<Command, 3> kResourcesCommands{{
    {"release", true},
    {"list", true},
    {"describe", true},
}};

constexpr std::array<Command, 14> kTrayCommands{{
    {"create", true},
    {"find", true},
    {"remove", true},
    {"set-image", true},
    {"set-menu", true},
    {"set-hint", true},
    {"set-label", true},
    {"set-shown", true},
    {"set-image-template", true},
    {"set-left-click-menu", true},
    {"bounds", true},
    {"set-scratch-folder", false},
    {"release", true},
    {"list", true},
}};

constexpr std::array<Command, 24> kWebviewCommands{{
    {"create", false},
    {"create-with-window", false},
    {"list", true},
    {"position", true},
    {"size", true},
    {"move", false},
    {"resize", false},
    {"focus", false},
    {"zoom", false},
    {"close", false},
    {"reparent", false},
    {"clear-data", false},
    {"toggle-inspector", false},
    {"set-background", false},
    {"show", false},
    {"hide", false},
    {"print", false},
    {"reload", false},
    {"go-back", false},
    {"go-forward", false},
    {"user-agent", true},
    {"set-auto-resize", false},
    {"capture", false},
    {"navigate", false},
}};

constexpr std::array<Command, 58> kWindowCommands{{
    {"create", false},
    {"list", true},
    {"current-label", true},
    {"scale-factor", true},
    {"inner-position", true},
    {"outer-position", true},
    {"inner-size", true},
    {"outer-size", true},
    {"is-fullscreen", true},
    {"is-minimised", true},
    {"is-maximised", true},
    {"is-focused", true},
    {"is-decorated", true},
    {"is-resizable", true},
    {"is-maximisable", true},
    {"is-minimisable", true},
    {"is-closable", true},
    {"is-shown", true},
    {"title", true},
    {"current-monitor", true},
    {"primary-monitor", true},
    {"monitor-at", true},
    {"all-monitors", true},
    {"cursor-position", true},
    {"theme", true},
    {"center", false},
    {"request-attention", false},
    {"set-resizable", false},
    {"set-maximisable", false},
    {"set-minimisable", false},
    {"set-closable", false},
    {"set-title", false},
    {"maximise", false},
    {"unmaximise", false},
    {"toggle-maximise", false},
    {"minimise", false},
    {"restore", false},
    {"show", false},
    {"hide", false},
    {"close", false},
    {"destroy", false},
    {"set-decorated", false},
    {"set-shadow", false},
    {"set-effects", false},
    {"set-always-on-top", false},
    {"set-always-on-bottom", false},
    {"set-content-protected", false},
    {"set-size", false},
    {"set-min-size", false},
    {"set-max-size", false},
    {"set-position", false},
    {"set-fullscreen", false},
    {"set-focus", false},
    {"set-icon", false},
    {"set-skip-taskbar", false},
    {"set-cursor-grab", false},
    {"set-cursor-visible", false},
    {"start-dragging", false},
}};

struct Facility {
  std::string_view name;
  std::span<const Command> commands;
};

constexpr std::array<Facility, 9> kFacilities{{
    {"app", kAppCommands},
    {"event", kEventCommands},
    {"image", kImageCommands},
    {"menu", kMenuCommands},
    {"path", kPathCommands},
    {"resources", kResourcesCommands},
    {"tray", kTrayCommands},
    {"webview", kWebviewCommands},
    {"window", kWindowCommands},
}};
Manifest facility_manifest(const Facility& facility) {
  Manifest manifest;
  manifest.name = facility.name;
  for (const Command& command : facility.commands) {
    const std::string name(command.name);
    Permission allow{"allow-" + name,
                     "Allows the " + name + " command of the " + manifest.name + " facility.",
                     {name},
                     {}};
    Permission deny{
        "deny-" + name, "Denies the " + name + " command of the " + manifest.name + " facility.", {}, {name}};
    if (command.in_default_set) manifest.default_set.push_back(allow.identifier);
    manifest.permissions.emplace(allow.identifier, std::move(allow));
    manifest.permissions.emplace(deny.identifier, std::move(deny));
  }
  return manifest;
}

}  // namespace

std::vector<std::string_view> standard_facilities() {
  std::vector<std::string_view> names;
  names.reserve(kFacilities.size());
  for (const Facility& facility : kFacilities) names.push_back(facility.name);
  return names;
}

Catalogue standard_catalogue() {
  Catalogue catalogue;
  Manifest core;
  core.name = "core";
  for (const Facility& facility : kFacilities) {
    core.default_set.push_back(std::string(facility.name) + ":default");
    catalogue.emplace(std::string(facility.name), facility_manifest(facility));
  }
  catalogue.emplace(core.name, std::move(core));
  return catalogue;
}

}  // namespace shell
