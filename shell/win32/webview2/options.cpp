#include "win32/webview2/options.hpp"

#include <new>

#include "win32/support/utf16.hpp"

namespace shell::win32 {

std::string user_default_ui_language() {
  wchar_t name[32] = {};
  const LANGID language = GetUserDefaultUILanguage();
  if (LCIDToLocaleName(MAKELCID(language, SORT_DEFAULT), name, 32, LOCALE_ALLOW_NEUTRAL_NAMES) <= 0)
    return {};
  return to_utf8(name).value_or(std::string());
}

namespace {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"  // deleted only by Release
// One object, one vtable per options interface: Options2..8 derive from IUnknown, not
// from each other, so the runtime reaches each through QueryInterface.
class EnvironmentOptions final : public wv2::ICoreWebView2EnvironmentOptions,
                                 public wv2::ICoreWebView2EnvironmentOptions2,
                                 public wv2::ICoreWebView2EnvironmentOptions3,
                                 public wv2::ICoreWebView2EnvironmentOptions4,
                                 public wv2::ICoreWebView2EnvironmentOptions5,
                                 public wv2::ICoreWebView2EnvironmentOptions6,
                                 public wv2::ICoreWebView2EnvironmentOptions7,
                                 public wv2::ICoreWebView2EnvironmentOptions8 {
 public:
  EnvironmentOptions(std::wstring arguments, std::wstring language, std::wstring target,
                     const windows_rules::EnvironmentOptionValues& v)
      : arguments_(std::move(arguments)),
        language_(std::move(language)),
        target_(std::move(target)),
        single_sign_on_(v.allow_single_sign_on_using_os_primary_account),
        exclusive_(v.exclusive_user_data_folder_access),
        crash_reporting_(v.is_custom_crash_reporting_enabled),
        tracking_prevention_(v.enable_tracking_prevention),
        extensions_(v.are_browser_extensions_enabled),
        search_kind_(static_cast<wv2::COREWEBVIEW2_CHANNEL_SEARCH_KIND>(v.channel_search_kind)),
        channels_(static_cast<wv2::COREWEBVIEW2_RELEASE_CHANNELS>(v.release_channels)),
        scroll_bar_style_(static_cast<wv2::COREWEBVIEW2_SCROLLBAR_STYLE>(v.scroll_bar_style)) {}
  EnvironmentOptions(const EnvironmentOptions&) = delete;
  EnvironmentOptions& operator=(const EnvironmentOptions&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (same_iid(riid, IID_IUnknown) || same_iid(riid, wv2::ICoreWebView2EnvironmentOptions::iid)) {
      *object = static_cast<wv2::ICoreWebView2EnvironmentOptions*>(this);
    } else if (same_iid(riid, wv2::ICoreWebView2EnvironmentOptions2::iid)) {
      *object = static_cast<wv2::ICoreWebView2EnvironmentOptions2*>(this);
    } else if (same_iid(riid, wv2::ICoreWebView2EnvironmentOptions3::iid)) {
      *object = static_cast<wv2::ICoreWebView2EnvironmentOptions3*>(this);
    } else if (same_iid(riid, wv2::ICoreWebView2EnvironmentOptions4::iid)) {
      *object = static_cast<wv2::ICoreWebView2EnvironmentOptions4*>(this);
    } else if (same_iid(riid, wv2::ICoreWebView2EnvironmentOptions5::iid)) {
      *object = static_cast<wv2::ICoreWebView2EnvironmentOptions5*>(this);
    } else if (same_iid(riid, wv2::ICoreWebView2EnvironmentOptions6::iid)) {
      *object = static_cast<wv2::ICoreWebView2EnvironmentOptions6*>(this);
    } else if (same_iid(riid, wv2::ICoreWebView2EnvironmentOptions7::iid)) {
      *object = static_cast<wv2::ICoreWebView2EnvironmentOptions7*>(this);
    } else if (same_iid(riid, wv2::ICoreWebView2EnvironmentOptions8::iid)) {
      *object = static_cast<wv2::ICoreWebView2EnvironmentOptions8*>(this);
    } else {
      return E_NOINTERFACE;
    }
    refs_.add_ref();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return refs_.add_ref(); }
  ULONG STDMETHODCALLTYPE Release() override { return refs_.release(this); }

  // Options
  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
    return get(arguments_, value);
  }
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override {
    return put(arguments_, value);
  }
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override { return get(language_, value); }
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override { return put(language_, value); }
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
    return get(target_, value);
  }
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override {
    return put(target_, value);
  }
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
    return get(single_sign_on_, allow);
  }
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) override {
    return put(single_sign_on_, allow);
  }
  // Options2
  HRESULT STDMETHODCALLTYPE get_ExclusiveUserDataFolderAccess(BOOL* value) override {
    return get(exclusive_, value);
  }
  HRESULT STDMETHODCALLTYPE put_ExclusiveUserDataFolderAccess(BOOL value) override {
    return put(exclusive_, value);
  }
  // Options3
  HRESULT STDMETHODCALLTYPE get_IsCustomCrashReportingEnabled(BOOL* value) override {
    return get(crash_reporting_, value);
  }
  HRESULT STDMETHODCALLTYPE put_IsCustomCrashReportingEnabled(BOOL value) override {
    return put(crash_reporting_, value);
  }
  // Options4: no custom schemes are registered.
  HRESULT STDMETHODCALLTYPE GetCustomSchemeRegistrations(
      UINT32* count, wv2::ICoreWebView2CustomSchemeRegistration*** registrations) override {
    if (count == nullptr || registrations == nullptr) return E_POINTER;
    *count = 0;
    *registrations = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  SetCustomSchemeRegistrations(UINT32, wv2::ICoreWebView2CustomSchemeRegistration**) override {
    return E_NOTIMPL;
  }
  // Options5
  HRESULT STDMETHODCALLTYPE get_EnableTrackingPrevention(BOOL* value) override {
    return get(tracking_prevention_, value);
  }
  HRESULT STDMETHODCALLTYPE put_EnableTrackingPrevention(BOOL value) override {
    return put(tracking_prevention_, value);
  }
  // Options6
  HRESULT STDMETHODCALLTYPE get_AreBrowserExtensionsEnabled(BOOL* value) override {
    return get(extensions_, value);
  }
  HRESULT STDMETHODCALLTYPE put_AreBrowserExtensionsEnabled(BOOL value) override {
    return put(extensions_, value);
  }
  // Options7
  HRESULT STDMETHODCALLTYPE get_ChannelSearchKind(wv2::COREWEBVIEW2_CHANNEL_SEARCH_KIND* value) override {
    return get(search_kind_, value);
  }
  HRESULT STDMETHODCALLTYPE put_ChannelSearchKind(wv2::COREWEBVIEW2_CHANNEL_SEARCH_KIND value) override {
    return put(search_kind_, value);
  }
  HRESULT STDMETHODCALLTYPE get_ReleaseChannels(wv2::COREWEBVIEW2_RELEASE_CHANNELS* value) override {
    return get(channels_, value);
  }
  HRESULT STDMETHODCALLTYPE put_ReleaseChannels(wv2::COREWEBVIEW2_RELEASE_CHANNELS value) override {
    return put(channels_, value);
  }
  // Options8
  HRESULT STDMETHODCALLTYPE get_ScrollBarStyle(wv2::COREWEBVIEW2_SCROLLBAR_STYLE* value) override {
    return get(scroll_bar_style_, value);
  }
  HRESULT STDMETHODCALLTYPE put_ScrollBarStyle(wv2::COREWEBVIEW2_SCROLLBAR_STYLE value) override {
    return put(scroll_bar_style_, value);
  }

 private:
  static HRESULT get(const std::wstring& field, LPWSTR* value) noexcept {
    if (value == nullptr) return E_POINTER;
    *value = co_task_copy(field);
    return *value ? S_OK : E_OUTOFMEMORY;
  }
  static HRESULT put(std::wstring& field, LPCWSTR value) noexcept {
    try {
      field = value ? value : L"";
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    return S_OK;
  }
  template <class T>
  static HRESULT get(const T& field, T* value) noexcept {
    if (value == nullptr) return E_POINTER;
    *value = field;
    return S_OK;
  }
  template <class T>
  static HRESULT put(T& field, T value) noexcept {
    field = value;
    return S_OK;
  }

  std::wstring arguments_, language_, target_;
  BOOL single_sign_on_, exclusive_, crash_reporting_, tracking_prevention_, extensions_;
  wv2::COREWEBVIEW2_CHANNEL_SEARCH_KIND search_kind_;
  wv2::COREWEBVIEW2_RELEASE_CHANNELS channels_;
  wv2::COREWEBVIEW2_SCROLLBAR_STYLE scroll_bar_style_;
  RefCounted refs_;
};

#pragma GCC diagnostic pop

}  // namespace

ComPtr<wv2::ICoreWebView2EnvironmentOptions> make_environment_options(
    const windows_rules::EnvironmentOptionValues& values) {
  auto arguments = to_utf16(values.additional_browser_arguments);
  auto language = to_utf16(values.language);
  auto target = to_utf16(values.target_compatible_browser_version);
  if (!arguments || !language || !target) return nullptr;
  auto* options = new (std::nothrow)
      EnvironmentOptions(std::move(*arguments), std::move(*language), std::move(*target), values);
  return ComPtr<wv2::ICoreWebView2EnvironmentOptions>::adopt(options);
}

}  // namespace shell::win32
