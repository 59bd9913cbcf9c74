// Which WebView2 runtime the loader uses: the documented overrides, the group-policy value
// names, the channel search order and the runtime's version rules. Portable; the Windows
// loader (shell/win32/webview2/loader.cpp) reads the environment, registry and files.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell::windows_rules {

enum class Channel : std::uint8_t { kStable = 0, kBeta = 1, kDev = 2, kCanary = 3 };
inline constexpr std::array<Channel, 4> kChannelsMostStableFirst = {Channel::kStable, Channel::kBeta,
                                                                    Channel::kDev, Channel::kCanary};
constexpr std::uint32_t channel_bit(Channel c) {
  return 1U << static_cast<unsigned>(c);
}
inline constexpr std::uint32_t kAllChannels = 0xF;

// EdgeUpdate's application GUID of each channel (ClientState\{GUID}, value "EBWebView").
std::string_view channel_guid(Channel c);
// The name a non-stable channel adds to the version text ("Beta", "Dev", "Canary").
std::string_view channel_name(Channel c);

enum class SearchKind : std::uint8_t { kMostStable = 0, kLeastStable = 1 };

// "0,2"-style lists of channel numbers, in any order; an entry that is not 0 to 3 counts
// as the stable channel, so a malformed list never leaves nothing to search.
std::uint32_t parse_release_channels(std::string_view text);
// "1" searches the least stable channel first; anything else the most stable.
SearchKind parse_search_kind(std::string_view text);

std::vector<Channel> channel_search_order(SearchKind kind, std::uint32_t release_channels);

// The overrides as found: set when the environment variable exists (even empty) or,
// failing that, a group policy gives a value.
struct LoaderOverrides {
  std::optional<std::string> browser_executable_folder;
  std::optional<std::string> user_data_folder;
  std::optional<std::string> additional_browser_arguments;
  std::optional<std::string> release_channels;
  std::optional<std::string> channel_search_kind;
  std::optional<std::string> release_channel_preference;  // the older name of the search kind
};

enum class LoaderSetting : std::uint8_t {
  kBrowserExecutableFolder,
  kUserDataFolder,
  kAdditionalBrowserArguments,
  kReleaseChannels,
  kChannelSearchKind,
  kReleaseChannelPreference,
};
inline constexpr std::array<LoaderSetting, 6> kLoaderSettings = {
    LoaderSetting::kBrowserExecutableFolder,    LoaderSetting::kUserDataFolder,
    LoaderSetting::kAdditionalBrowserArguments, LoaderSetting::kReleaseChannels,
    LoaderSetting::kChannelSearchKind,          LoaderSetting::kReleaseChannelPreference};

std::string_view environment_variable(LoaderSetting s);  // "WEBVIEW2_USER_DATA_FOLDER", …
std::string_view policy_key(
    LoaderSetting s);  // "Software\Policies\Microsoft\Edge\WebView2\UserDataFolder", …
std::optional<std::string>& override_slot(LoaderOverrides& o, LoaderSetting s);

enum class PolicyRoot : std::uint8_t { kMachine, kUser };
struct PolicyValue {
  PolicyRoot root;
  std::string name;
  friend bool operator==(const PolicyValue&, const PolicyValue&) = default;
};
// Where a setting's group policy is looked for, first match wins: the machine's hive, then
// the user's; in each the application user model ID, the executable's file name, then "*"
// (never "*" for the user data folder, which would put every program in one folder).
std::vector<PolicyValue> policy_lookup_order(LoaderSetting s,
                                             std::optional<std::string_view> app_user_model_id,
                                             std::string_view exe_file_name);

// What the program asked for, and what the overrides make of it.
struct RuntimeRequest {
  std::string browser_executable_folder;  // empty: search the installed channels
  SearchKind search_kind = SearchKind::kMostStable;
  std::uint32_t release_channels = kAllChannels;
};
RuntimeRequest apply_overrides(RuntimeRequest request, const LoaderOverrides& overrides);

// The additional arguments with the override appended (separated by a space).
std::string append_browser_arguments(std::string_view arguments, const std::optional<std::string>& appended);

struct RuntimeChoice {
  enum class Kind : std::uint8_t { kFixedVersion, kInstalled, kNotFound, kUnsupportedFolder };
  Kind kind = Kind::kNotFound;
  std::string folder;              // the folder holding msedgewebview2.exe
  std::optional<Channel> channel;  // for kInstalled
};
// A channel's usable install folder, machine-wide before per-user; nullopt when none.
using InstalledLookup = std::function<std::optional<std::string>(Channel)>;
RuntimeChoice choose_runtime(const RuntimeRequest& request, const InstalledLookup& installed);

// Runtime versions: four dot-separated numbers.
using RuntimeVersion = std::array<std::uint32_t, 4>;
std::optional<RuntimeVersion> parse_runtime_version(std::string_view text);
// The last component of a Windows path ("…\Application\143.0.3650.58\" → "143.0.3650.58").
std::string_view last_path_component(std::string_view path);
// Runtimes older than the first one the release SDKs work with are passed over.
bool meets_runtime_floor(const RuntimeVersion& v);
// The probe's version text: the version, and the channel's name unless it is stable.
std::string runtime_version_text(std::string_view version, std::optional<Channel> channel);

}  // namespace shell::windows_rules
