// The application context: everything the platform needs before it can build an
// application. Built once, handed whole to Builder::build, read-only afterwards.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/semver.hpp"
#include "shell/permissions.hpp"
#include "shell/window_settings.hpp"
#include "url/url.hpp"

namespace shell {

// How the page bridge is exposed to pages.
enum class BridgePattern : std::uint8_t { kBrownfield, kIsolation };

// The protocol through which pages may read local files ("asset" in page scripts).
struct AssetProtocol {
  bool enable = false;
  std::vector<std::string> scope;
  friend bool operator==(const AssetProtocol&, const AssetProtocol&) = default;
};

struct SecuritySettings {
  // Added to responses of the application's own protocol when set.
  std::optional<std::string> content_security_policy;
  // A script ahead of every page's own freezes the base object prototype.
  bool freeze_prototype = false;
  AssetProtocol asset_protocol;
  BridgePattern pattern = BridgePattern::kBrownfield;
  // Extra headers on responses of the application's own protocol.
  std::optional<std::map<std::string, std::string>> headers;
  friend bool operator==(const SecuritySettings&, const SecuritySettings&) = default;
};

struct TrayIconSettings {
  std::string icon_path;
  std::optional<std::string> tooltip;
  friend bool operator==(const TrayIconSettings&, const TrayIconSettings&) = default;
};

struct AppSettings {
  std::vector<WindowSettings> windows;
  SecuritySettings security;
  std::optional<TrayIconSettings> tray_icon;
  bool with_global_page_interface = false;
  friend bool operator==(const AppSettings&, const AppSettings&) = default;
};

struct BuildSettings {
  // The application's base address, read whenever a web view is prepared.
  std::optional<url::Url> front_end_location;
  friend bool operator==(const BuildSettings&, const BuildSettings&) = default;
};

// Installer packaging; unset texts fall back to the packager's defaults.
struct BundleSettings {
  std::vector<std::string> icons;
  std::optional<std::string> publisher;
  std::optional<std::string> copyright;
  std::optional<std::string> category;
  std::optional<std::string> homepage;
  std::optional<std::string> license;
  std::optional<std::string> short_description;
  std::optional<std::string> long_description;
  friend bool operator==(const BundleSettings&, const BundleSettings&) = default;
};

struct Config {
  std::string product_name;
  std::string version;
  std::string identifier;
  AppSettings app;
  BuildSettings build;
  BundleSettings bundle;
  std::map<std::string, std::string> plugins;  // plug-in name -> its settings (JSON text)
  friend bool operator==(const Config&, const Config&) = default;
};

struct PackageMetadata {
  std::string name;
  base::semver::Version version;
  std::string authors;
  std::string description;
  std::string executable_name;
};

// An 8-bit RGBA picture, rows top to bottom. Refers to constant data; never copies it.
struct Image {
  std::span<const std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const Image& a, const Image& b) {
    return a.width == b.width && a.height == b.height && a.rgba.data() == b.rgba.data() &&
           a.rgba.size() == b.rgba.size();
  }
};

// Front-end files compiled into the program, with their content-security hashes.
struct EmbeddedAssets {
  std::map<std::string, std::vector<std::uint8_t>, std::less<>> files;
  std::vector<std::string> script_hashes;
  std::vector<std::string> style_hashes;

  const std::vector<std::uint8_t>* find(std::string_view path) const {
    const auto it = files.find(path);
    return it == files.end() ? nullptr : &it->second;
  }
  friend bool operator==(const EmbeddedAssets&, const EmbeddedAssets&) = default;
};

struct AppContext {
  Config config;
  PackageMetadata package;
  std::optional<Image> app_icon;
  std::optional<Image> default_window_icon;
  EmbeddedAssets assets;
  PermissionAuthority authority;
  std::optional<std::string> plugin_scripts;
};

}  // namespace shell
