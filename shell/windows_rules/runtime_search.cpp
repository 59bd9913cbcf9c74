#include "windows_rules/runtime_search.hpp"

#include <algorithm>
#include <charconv>

#include "base/ascii.hpp"

namespace shell::windows_rules {

std::string_view channel_guid(Channel c) {
  switch (c) {
    case Channel::kStable:
      return "{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
    case Channel::kBeta:
      return "{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}";
    case Channel::kDev:
      return "{0D50BFEC-CD6A-4F9A-964C-C7416E3ACB10}";
    case Channel::kCanary:
      return "{65C35B14-6C1D-4122-AC46-7148CC9D6497}";
  }
  return {};
}

std::string_view channel_name(Channel c) {
  switch (c) {
    case Channel::kStable:
      return "";
    case Channel::kBeta:
      return "Beta";
    case Channel::kDev:
      return "Dev";
    case Channel::kCanary:
      return "Canary";
  }
  return {};
}

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::optional<std::uint32_t> parse_number(std::string_view s) {
  s = trim(s);
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (s.empty() || error != std::errc{} || end != s.data() + s.size()) return std::nullopt;
  return value;
}

}  // namespace

std::uint32_t parse_release_channels(std::string_view text) {
  std::uint32_t mask = 0;
  while (true) {
    const auto comma = text.find(',');
    const auto entry = parse_number(text.substr(0, comma));
    mask |= entry && *entry <= 3 ? 1U << *entry : channel_bit(Channel::kStable);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return mask;
}

SearchKind parse_search_kind(std::string_view text) {
  return parse_number(text) == 1U ? SearchKind::kLeastStable : SearchKind::kMostStable;
}

std::vector<Channel> channel_search_order(SearchKind kind, std::uint32_t release_channels) {
  std::vector<Channel> order;
  for (Channel c : kChannelsMostStableFirst)
    if (release_channels & channel_bit(c)) order.push_back(c);
  if (kind == SearchKind::kLeastStable) std::reverse(order.begin(), order.end());
  return order;
}

std::string_view environment_variable(LoaderSetting s) {
  switch (s) {
    case LoaderSetting::kBrowserExecutableFolder:
      return "WEBVIEW2_BROWSER_EXECUTABLE_FOLDER";
    case LoaderSetting::kUserDataFolder:
      return "WEBVIEW2_USER_DATA_FOLDER";
    case LoaderSetting::kAdditionalBrowserArguments:
      return "WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS";
    case LoaderSetting::kReleaseChannels:
      return "WEBVIEW2_RELEASE_CHANNELS";
    case LoaderSetting::kChannelSearchKind:
      return "WEBVIEW2_CHANNEL_SEARCH_KIND";
    case LoaderSetting::kReleaseChannelPreference:
      return "WEBVIEW2_RELEASE_CHANNEL_PREFERENCE";
  }
  return {};
}

std::string_view policy_key(LoaderSetting s) {
  switch (s) {
    case LoaderSetting::kBrowserExecutableFolder:
      return "Software\\Policies\\Microsoft\\Edge\\WebView2\\BrowserExecutableFolder";
    case LoaderSetting::kUserDataFolder:
      return "Software\\Policies\\Microsoft\\Edge\\WebView2\\UserDataFolder";
    case LoaderSetting::kAdditionalBrowserArguments:
      return "Software\\Policies\\Microsoft\\Edge\\WebView2\\AdditionalBrowserArguments";
    case LoaderSetting::kReleaseChannels:
      return "Software\\Policies\\Microsoft\\Edge\\WebView2\\ReleaseChannels";
    case LoaderSetting::kChannelSearchKind:
      return "Software\\Policies\\Microsoft\\Edge\\WebView2\\ChannelSearchKind";
    case LoaderSetting::kReleaseChannelPreference:
      return "Software\\Policies\\Microsoft\\Edge\\WebView2\\ReleaseChannelPreference";
  }
  return {};
}

std::optional<std::string>& override_slot(LoaderOverrides& o, LoaderSetting s) {
  switch (s) {
    case LoaderSetting::kBrowserExecutableFolder:
      return o.browser_executable_folder;
    case LoaderSetting::kUserDataFolder:
      return o.user_data_folder;
    case LoaderSetting::kAdditionalBrowserArguments:
      return o.additional_browser_arguments;
    case LoaderSetting::kReleaseChannels:
      return o.release_channels;
    case LoaderSetting::kChannelSearchKind:
      return o.channel_search_kind;
    case LoaderSetting::kReleaseChannelPreference:
      break;
  }
  return o.release_channel_preference;
}

std::vector<PolicyValue> policy_lookup_order(LoaderSetting s,
                                             std::optional<std::string_view> app_user_model_id,
                                             std::string_view exe_file_name) {
  std::vector<PolicyValue> order;
  for (PolicyRoot root : {PolicyRoot::kMachine, PolicyRoot::kUser}) {
    if (app_user_model_id && !app_user_model_id->empty())
      order.push_back({root, std::string(*app_user_model_id)});
    if (!exe_file_name.empty()) order.push_back({root, std::string(exe_file_name)});
    if (s != LoaderSetting::kUserDataFolder) order.push_back({root, "*"});
  }
  return order;
}

RuntimeRequest apply_overrides(RuntimeRequest request, const LoaderOverrides& overrides) {
  if (overrides.browser_executable_folder)
    request.browser_executable_folder = *overrides.browser_executable_folder;
  if (overrides.release_channels)
    request.release_channels = parse_release_channels(*overrides.release_channels);
  if (overrides.channel_search_kind) {
    request.search_kind = parse_search_kind(*overrides.channel_search_kind);
  } else if (overrides.release_channel_preference) {
    request.search_kind = parse_search_kind(*overrides.release_channel_preference);
  }
  return request;
}

std::string append_browser_arguments(std::string_view arguments, const std::optional<std::string>& appended) {
  std::string out(arguments);
  if (appended && !trim(*appended).empty()) {
    if (!out.empty()) out += ' ';
    out += *appended;
  }
  return out;
}

RuntimeChoice choose_runtime(const RuntimeRequest& request, const InstalledLookup& installed) {
  RuntimeChoice choice;
  if (!request.browser_executable_folder.empty()) {
    std::string folder = request.browser_executable_folder;
    std::replace(folder.begin(), folder.end(), '/', '\\');
    // The Edge browser's own folder is not a runtime.
    choice.kind = base::contains_ignoring_ascii_case(folder, "\\Edge\\Application\\")
                      ? RuntimeChoice::Kind::kUnsupportedFolder
                      : RuntimeChoice::Kind::kFixedVersion;
    choice.folder = request.browser_executable_folder;
    return choice;
  }
  for (Channel c : channel_search_order(request.search_kind, request.release_channels)) {
    if (auto folder = installed(c)) {
      choice.kind = RuntimeChoice::Kind::kInstalled;
      choice.folder = std::move(*folder);
      choice.channel = c;
      return choice;
    }
  }
  return choice;
}

std::optional<RuntimeVersion> parse_runtime_version(std::string_view text) {
  RuntimeVersion v{};
  for (std::size_t i = 0; i < v.size(); ++i) {
    const auto dot = text.find('.');
    if ((i + 1 < v.size()) == (dot == std::string_view::npos)) return std::nullopt;
    const std::string_view part = text.substr(0, dot);
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), v[i]);
    if (part.empty() || error != std::errc{} || end != part.data() + part.size()) return std::nullopt;
    if (dot != std::string_view::npos) text.remove_prefix(dot + 1);
  }
  return v;
}

std::string_view last_path_component(std::string_view path) {
  while (!path.empty() && (path.back() == '\\' || path.back() == '/')) path.remove_suffix(1);
  const auto sep = path.find_last_of("\\/");
  return sep == std::string_view::npos ? path : path.substr(sep + 1);
}

bool meets_runtime_floor(const RuntimeVersion& v) {
  return v >= RuntimeVersion{86, 0, 616, 0};
}

std::string runtime_version_text(std::string_view version, std::optional<Channel> channel) {
  std::string text(version);
  if (channel && *channel != Channel::kStable) {
    text += ' ';
    text += channel_name(*channel);
  }
  return text;
}

}  // namespace shell::windows_rules
