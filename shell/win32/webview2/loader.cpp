#include "win32/webview2/loader.hpp"

#include <new>
#include <vector>

#include "base/check.hpp"
#include "win32/support/system_library.hpp"
#include "win32/support/utf16.hpp"
#include "windows_rules/runtime_search.hpp"

namespace shell::win32 {
namespace {

using windows_rules::Channel;
using windows_rules::LoaderOverrides;
using windows_rules::LoaderSetting;
using windows_rules::PolicyRoot;
using windows_rules::RuntimeChoice;

constexpr wchar_t kClientDll[] = L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll";

// A variable that exists with an empty value is set: the loader's documented rule reads the
// registry only when the variable does not exist, and its value (empty) takes the setting's
// place. Only a variable that does not exist is unset.
std::optional<std::wstring> environment_value(const std::wstring& name) {
  SetLastError(ERROR_SUCCESS);
  const DWORD size = GetEnvironmentVariableW(name.c_str(), nullptr, 0);  // with the terminator
  if (size == 0) {
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::wstring();
  }
  std::wstring value(size, L'\0');
  SetLastError(ERROR_SUCCESS);
  const DWORD n = GetEnvironmentVariableW(name.c_str(), value.data(), size);
  if (n >= size) return std::nullopt;  // changed under us: treat as unset
  if (n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;  // removed under us
  value.resize(n);
  return value;
}

// A REG_SZ, REG_EXPAND_SZ or REG_DWORD value as text; anything else, or an unreadable
// value, is not there.
std::optional<std::wstring> registry_text(HKEY root, const std::wstring& key, const std::wstring& name,
                                          REGSAM view) {
  HKEY opened = nullptr;
  if (RegOpenKeyExW(root, key.c_str(), 0, KEY_QUERY_VALUE | view, &opened) != ERROR_SUCCESS)
    return std::nullopt;
  std::optional<std::wstring> result;
  DWORD type = 0;
  DWORD size = 0;
  for (int attempt = 0; attempt < 4 && !result; ++attempt) {
    const DWORD flags = RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_RT_REG_DWORD | RRF_NOEXPAND;
    if (RegGetValueW(opened, nullptr, name.c_str(), flags, &type, nullptr, &size) != ERROR_SUCCESS) break;
    if (type == REG_DWORD) {
      DWORD value = 0;
      size = sizeof value;
      if (RegGetValueW(opened, nullptr, name.c_str(), RRF_RT_REG_DWORD, nullptr, &value, &size) ==
          ERROR_SUCCESS)
        result = std::to_wstring(value);
      break;
    }
    std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
    DWORD bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    const LSTATUS status = RegGetValueW(opened, nullptr, name.c_str(), flags, &type, text.data(), &bytes);
    if (status == ERROR_MORE_DATA) {
      size = bytes;
      continue;  // grew in between
    }
    if (status != ERROR_SUCCESS) break;
    text.resize(bytes / sizeof(wchar_t));
    while (!text.empty() && text.back() == L'\0') text.pop_back();
    result = std::move(text);
  }
  RegCloseKey(opened);
  return result;
}

// The process's application user model ID, for packaged and explicitly named processes.
std::optional<std::string> app_user_model_id() {
  using PackagedId = LONG(WINAPI*)(UINT32*, PWSTR);
  if (auto get = system_function<PackagedId>(L"kernel32.dll", "GetCurrentApplicationUserModelId")) {
    wchar_t id[130] = {};
    UINT32 length = 130;
    if (get(&length, id) == ERROR_SUCCESS && id[0] != L'\0') return to_utf8(id);
  }
  using ExplicitId = HRESULT(WINAPI*)(PWSTR*);
  if (auto get = system_function<ExplicitId>(L"shell32.dll", "GetCurrentProcessExplicitAppUserModelID")) {
    PWSTR id = nullptr;
    std::optional<std::string> result;
    if (SUCCEEDED(get(&id)) && id != nullptr && id[0] != L'\0') result = to_utf8(id);
    CoTaskMemFree(id);
    if (result) return result;
  }
  return std::nullopt;
}

std::wstring exe_path() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

LoaderOverrides read_overrides() {
  LoaderOverrides overrides;
  const std::optional<std::string> model_id = app_user_model_id();
  const std::string exe_name = to_utf8(exe_path()).value_or(std::string());
  const std::string_view exe_file(windows_rules::last_path_component(exe_name));
  for (LoaderSetting setting : windows_rules::kLoaderSettings) {
    std::optional<std::string>& slot = windows_rules::override_slot(overrides, setting);
    // The variables' and policies' names are ours, in ASCII.
    const auto variable = to_utf16(windows_rules::environment_variable(setting));
    CHECK(variable, "an environment variable's name is ASCII");
    if (auto value = environment_value(*variable)) {
      slot = to_utf8(*value);  // ill-formed UTF-16 in a variable: as if unset
      if (slot) continue;
    }
    const auto key = to_utf16(windows_rules::policy_key(setting));
    CHECK(key, "a policy's registry key is ASCII");
    const auto order = windows_rules::policy_lookup_order(
        setting, model_id ? std::optional<std::string_view>(*model_id) : std::nullopt, exe_file);
    for (const auto& place : order) {
      const HKEY root = place.root == PolicyRoot::kMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
      const auto name = to_utf16(place.name);
      if (!name) continue;
      if (auto value = registry_text(root, *key, *name, 0)) {
        slot = to_utf8(*value);
        if (slot) break;
      }
    }
  }
  return overrides;
}

bool file_exists(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// EdgeUpdate's record of a channel: machine-wide first, then the user's; only a folder
// named by a usable version and holding the client DLL counts.
std::optional<std::string> installed_folder(Channel channel) {
  const auto guid = to_utf16(windows_rules::channel_guid(channel));
  CHECK(guid, "a channel's GUID is ASCII");
  const std::wstring key = L"Software\\Microsoft\\EdgeUpdate\\ClientState\\" + *guid;
  for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
    const auto folder = registry_text(root, key, L"EBWebView", KEY_WOW64_32KEY);
    if (!folder || folder->empty()) continue;
    auto utf8 = to_utf8(*folder);
    if (!utf8) continue;
    const auto version = windows_rules::parse_runtime_version(windows_rules::last_path_component(*utf8));
    if (!version || !windows_rules::meets_runtime_floor(*version)) continue;
    std::wstring base = *folder;
    while (!base.empty() && (base.back() == L'\\' || base.back() == L'/')) base.pop_back();
    if (file_exists(base + kClientDll)) return utf8;
  }
  return std::nullopt;
}

// A fixed-version folder relative to the executable's folder unless absolute.
std::wstring resolve_fixed_folder(const std::wstring& folder) {
  const bool absolute = (folder.size() >= 2 && folder[1] == L':') ||
                        (folder.size() >= 2 && folder[0] == L'\\' && folder[1] == L'\\');
  std::wstring out = folder;
  if (!absolute) {
    std::wstring base = exe_path();
    base.resize(base.find_last_of(L"\\/") == std::wstring::npos ? 0 : base.find_last_of(L"\\/") + 1);
    out = base + folder;
  }
  while (!out.empty() && (out.back() == L'\\' || out.back() == L'/')) out.pop_back();
  return out;
}

struct FoundRuntime {
  HRESULT status = S_OK;
  std::wstring client_dll;
  int runtime_type = 0;  // 0 installed, 1 fixed version
  std::string version_text;
  LoaderOverrides overrides;
};

// version.dll is not among the libraries the program imports: its three functions are looked
// up when a runtime's version is first needed.
struct VersionApi {
  using SizeFn = DWORD(WINAPI*)(LPCWSTR, LPDWORD);
  using InfoFn = BOOL(WINAPI*)(LPCWSTR, DWORD, DWORD, LPVOID);
  using QueryFn = BOOL(WINAPI*)(LPCVOID, LPCWSTR, LPVOID*, PUINT);
  SizeFn size = nullptr;
  InfoFn info = nullptr;
  QueryFn query = nullptr;
};

VersionApi version_api() {
  VersionApi api;
  HMODULE module = system_library(L"version.dll");
  if (module == nullptr) return api;
  api.size = module_function<VersionApi::SizeFn>(module, "GetFileVersionInfoSizeW");
  api.info = module_function<VersionApi::InfoFn>(module, "GetFileVersionInfoW");
  api.query = module_function<VersionApi::QueryFn>(module, "VerQueryValueW");
  return api;
}

std::string file_version(const std::wstring& dll) {
  const VersionApi api = version_api();
  if (api.size == nullptr || api.info == nullptr || api.query == nullptr) return {};
  DWORD ignored = 0;
  const DWORD size = api.size(dll.c_str(), &ignored);
  if (size == 0) return {};
  std::vector<unsigned char> data(size);
  if (!api.info(dll.c_str(), 0, size, data.data())) return {};
  VS_FIXEDFILEINFO* info = nullptr;
  UINT length = 0;
  if (!api.query(data.data(), L"\\", reinterpret_cast<void**>(&info), &length) || info == nullptr ||
      length < sizeof(VS_FIXEDFILEINFO))
    return {};
  return std::to_string(HIWORD(info->dwProductVersionMS)) + "." +
         std::to_string(LOWORD(info->dwProductVersionMS)) + "." +
         std::to_string(HIWORD(info->dwProductVersionLS)) + "." +
         std::to_string(LOWORD(info->dwProductVersionLS));
}

FoundRuntime find_runtime(PCWSTR browser_executable_folder, wv2::ICoreWebView2EnvironmentOptions* options) {
  FoundRuntime found;
  found.overrides = read_overrides();
  windows_rules::RuntimeRequest request;
  if (browser_executable_folder != nullptr) {
    auto folder = to_utf8(browser_executable_folder);
    if (!folder) {
      found.status = E_INVALIDARG;
      return found;
    }
    request.browser_executable_folder = std::move(*folder);
  }
  if (options != nullptr) {
    auto seven = ComPtr<wv2::ICoreWebView2EnvironmentOptions>::share(options)
                     .query<wv2::ICoreWebView2EnvironmentOptions7>();
    wv2::COREWEBVIEW2_CHANNEL_SEARCH_KIND kind{};
    wv2::COREWEBVIEW2_RELEASE_CHANNELS channels{};
    if (seven && seven->get_ChannelSearchKind(&kind) == S_OK &&
        seven->get_ReleaseChannels(&channels) == S_OK) {
      request.search_kind = kind == wv2::COREWEBVIEW2_CHANNEL_SEARCH_KIND_LEAST_STABLE
                                ? windows_rules::SearchKind::kLeastStable
                                : windows_rules::SearchKind::kMostStable;
      request.release_channels = static_cast<std::uint32_t>(channels);
    }
  }
  const RuntimeChoice choice = windows_rules::choose_runtime(
      windows_rules::apply_overrides(request, found.overrides), installed_folder);
  // A chosen folder is one read above, each converted from UTF-16 to UTF-8 or refused.
  const auto folder = to_utf16(choice.folder);
  switch (choice.kind) {
    case RuntimeChoice::Kind::kNotFound:
      found.status = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
      return found;
    case RuntimeChoice::Kind::kUnsupportedFolder:
      found.status = HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
      return found;
    case RuntimeChoice::Kind::kInstalled:
      CHECK(folder, "an installed runtime's folder is well-formed UTF-8");
      found.client_dll = *folder;
      while (!found.client_dll.empty() &&
             (found.client_dll.back() == L'\\' || found.client_dll.back() == L'/'))
        found.client_dll.pop_back();
      found.client_dll += kClientDll;
      found.runtime_type = 0;
      found.version_text = windows_rules::runtime_version_text(
          windows_rules::last_path_component(choice.folder), choice.channel);
      return found;
    case RuntimeChoice::Kind::kFixedVersion:
      CHECK(folder, "a fixed-version runtime's folder is well-formed UTF-8");
      found.client_dll = resolve_fixed_folder(*folder) + kClientDll;
      found.runtime_type = 1;
      if (!file_exists(found.client_dll)) {
        found.status = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        return found;
      }
      found.version_text = file_version(found.client_dll);
      return found;
  }
  found.status = E_UNEXPECTED;
  return found;
}

}  // namespace

HRESULT get_available_browser_version(PCWSTR browser_executable_folder, LPWSTR* version_info) noexcept {
  if (version_info == nullptr) return E_POINTER;
  *version_info = nullptr;
  try {
    FoundRuntime found = find_runtime(browser_executable_folder, nullptr);
    if (FAILED(found.status)) return found.status;
    if (found.version_text.empty()) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    const auto text = to_utf16(found.version_text);
    *version_info = co_task_copy(text.value_or(std::wstring()));
    return *version_info ? S_OK : E_OUTOFMEMORY;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT create_environment_with_options(
    PCWSTR browser_executable_folder, PCWSTR user_data_folder, wv2::ICoreWebView2EnvironmentOptions* options,
    wv2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) noexcept {
  if (handler == nullptr) return E_POINTER;
  try {
    FoundRuntime found = find_runtime(browser_executable_folder, options);
    if (FAILED(found.status)) return found.status;

    // The overrides apply to what the runtime is given: extra switches are appended, a
    // user data folder replaces ours.
    if (options != nullptr && found.overrides.additional_browser_arguments) {
      CoTaskString current;
      if (options->get_AdditionalBrowserArguments(current.put()) == S_OK) {
        const auto arguments = windows_rules::append_browser_arguments(
            to_utf8(current.view()).value_or(std::string()), found.overrides.additional_browser_arguments);
        if (const auto wide = to_utf16(arguments)) options->put_AdditionalBrowserArguments(wide->c_str());
      }
    }
    std::wstring data_folder = user_data_folder ? user_data_folder : L"";
    if (found.overrides.user_data_folder)
      data_folder = to_utf16(*found.overrides.user_data_folder).value_or(data_folder);

    // By its full path; what it needs comes from its own folder or the system folder.
    const HMODULE client = LoadLibraryExW(found.client_dll.c_str(), nullptr,
                                          LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (client == nullptr) return HRESULT_FROM_WIN32(GetLastError());
    // The runtime's objects live in this module: it stays loaded for the process.
    const auto create =
        module_function<wv2::CreateWebViewEnvironmentWithOptionsInternalFn>(client, wv2::kRuntimeEntryPoint);
    if (create == nullptr) return HRESULT_FROM_WIN32(GetLastError());
    return create(true, found.runtime_type, data_folder.empty() ? nullptr : data_folder.c_str(), options,
                  handler);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace shell::win32
