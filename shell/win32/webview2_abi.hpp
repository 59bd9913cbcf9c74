// Our own declarations of the WebView2 COM interfaces this program calls or implements,
// with their IIDs. Only these are declared; every slot up to the last one used is present,
// because a vtable is positional: a missing or reordered method calls the wrong function.
// tests/unit/webview2_abi_layout_test.cpp checks every slot and IID against the platform notes.
#pragma once

#include <cstdint>

#include "com_types.hpp"

// COM objects go with their last Release, never through delete on an interface, and the
// system's IUnknown has no virtual destructor (a vtable slot would move).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

namespace wv2 {

// Interfaces that are only passed around by pointer here.
struct ICoreWebView2AcceleratorKeyPressedEventHandler;
struct ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler;
struct ICoreWebView2BasicAuthenticationRequestedEventHandler;
struct ICoreWebView2CallDevToolsProtocolMethodCompletedHandler;
struct ICoreWebView2CapturePreviewCompletedHandler;
struct ICoreWebView2ClientCertificateRequestedEventHandler;
struct ICoreWebView2ContainsFullScreenElementChangedEventHandler;
struct ICoreWebView2ContentLoadingEventHandler;
struct ICoreWebView2ContextMenuRequestedEventHandler;
struct ICoreWebView2CookieManager;
struct ICoreWebView2CustomSchemeRegistration;
struct ICoreWebView2DevToolsProtocolEventReceiver;
struct ICoreWebView2DocumentTitleChangedEventHandler;
struct ICoreWebView2DOMContentLoadedEventHandler;
struct ICoreWebView2DownloadStartingEventHandler;
struct ICoreWebView2ExecuteScriptCompletedHandler;
struct ICoreWebView2FocusChangedEventHandler;
struct ICoreWebView2FrameCreatedEventHandler;
struct ICoreWebView2HistoryChangedEventHandler;
struct ICoreWebView2HttpRequestHeaders;
struct ICoreWebView2IsDefaultDownloadDialogOpenChangedEventHandler;
struct ICoreWebView2IsDocumentPlayingAudioChangedEventHandler;
struct ICoreWebView2IsMutedChangedEventHandler;
struct ICoreWebView2MoveFocusRequestedEventHandler;
struct ICoreWebView2NavigationCompletedEventHandler;
struct ICoreWebView2NewBrowserVersionAvailableEventHandler;
struct ICoreWebView2NewWindowRequestedEventHandler;
struct ICoreWebView2PermissionRequestedEventHandler;
struct ICoreWebView2PrintSettings;
struct ICoreWebView2PrintToPdfCompletedHandler;
struct ICoreWebView2ProcessFailedEventHandler;
struct ICoreWebView2ScriptDialogOpeningEventHandler;
struct ICoreWebView2Settings;
struct ICoreWebView2SourceChangedEventHandler;
struct ICoreWebView2StatusBarTextChangedEventHandler;
struct ICoreWebView2TrySuspendCompletedHandler;
struct ICoreWebView2WebMessageReceivedEventHandler;
struct ICoreWebView2WebResourceRequest;
struct ICoreWebView2WebResourceRequestedEventHandler;
struct ICoreWebView2WebResourceResponse;
struct ICoreWebView2WebResourceResponseReceivedEventHandler;
struct ICoreWebView2WindowCloseRequestedEventHandler;
struct ICoreWebView2ZoomFactorChangedEventHandler;

// MIDL v1_enum: 32 bits.
enum COREWEBVIEW2_PREFERRED_COLOR_SCHEME : std::int32_t {
  COREWEBVIEW2_PREFERRED_COLOR_SCHEME_AUTO = 0,
  COREWEBVIEW2_PREFERRED_COLOR_SCHEME_LIGHT = 1,
  COREWEBVIEW2_PREFERRED_COLOR_SCHEME_DARK = 2,
};
enum COREWEBVIEW2_SCROLLBAR_STYLE : std::int32_t {
  COREWEBVIEW2_SCROLLBAR_STYLE_DEFAULT = 0,
  COREWEBVIEW2_SCROLLBAR_STYLE_FLUENT_OVERLAY = 1,
};
enum COREWEBVIEW2_CHANNEL_SEARCH_KIND : std::int32_t {
  COREWEBVIEW2_CHANNEL_SEARCH_KIND_MOST_STABLE = 0,
  COREWEBVIEW2_CHANNEL_SEARCH_KIND_LEAST_STABLE = 1,
};
enum COREWEBVIEW2_RELEASE_CHANNELS : std::int32_t {
  COREWEBVIEW2_RELEASE_CHANNELS_NONE = 0x0,
  COREWEBVIEW2_RELEASE_CHANNELS_STABLE = 0x1,
  COREWEBVIEW2_RELEASE_CHANNELS_BETA = 0x2,
  COREWEBVIEW2_RELEASE_CHANNELS_DEV = 0x4,
  COREWEBVIEW2_RELEASE_CHANNELS_CANARY = 0x8,
};
enum COREWEBVIEW2_MOVE_FOCUS_REASON : std::int32_t {
  COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC = 0,
  COREWEBVIEW2_MOVE_FOCUS_REASON_NEXT = 1,
  COREWEBVIEW2_MOVE_FOCUS_REASON_PREVIOUS = 2,
};
enum COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT : std::int32_t {};
enum COREWEBVIEW2_WEB_RESOURCE_CONTEXT : std::int32_t {};
enum COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND : std::int32_t {};
enum COREWEBVIEW2_DEFAULT_DOWNLOAD_DIALOG_CORNER_ALIGNMENT : std::int32_t {};

#define WV2_METHOD(name, ...) virtual HRESULT STDMETHODCALLTYPE name(__VA_ARGS__) = 0
// Callers never delete through an interface: objects go with their last Release.
#define WV2_NO_DELETE(name) \
 protected:                 \
  ~name() = default;        \
                            \
 public:

struct ICoreWebView2;
struct ICoreWebView2Controller;
struct ICoreWebView2Environment;
struct ICoreWebView2NavigationStartingEventArgs;
struct ICoreWebView2Profile;

struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler : IUnknown {
  static constexpr GUID iid{0x4E8A3389, 0xC9D8, 0x4BD2, {0xB6, 0xB5, 0x12, 0x4F, 0xEE, 0x6C, 0xC1, 0x4D}};
  WV2_METHOD(Invoke, HRESULT errorCode, ICoreWebView2Environment* result);
  WV2_NO_DELETE(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler)
};

struct ICoreWebView2CreateCoreWebView2ControllerCompletedHandler : IUnknown {
  static constexpr GUID iid{0x6C4819F3, 0xC9B7, 0x4260, {0x81, 0x27, 0xC9, 0xF5, 0xBD, 0xE7, 0xF6, 0x8C}};
  WV2_METHOD(Invoke, HRESULT errorCode, ICoreWebView2Controller* result);
  WV2_NO_DELETE(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler)
};

struct ICoreWebView2Environment : IUnknown {
  static constexpr GUID iid{0xB96D755E, 0x0319, 0x4E92, {0xA2, 0x96, 0x23, 0x43, 0x6F, 0x46, 0xA1, 0xFC}};
  WV2_METHOD(CreateCoreWebView2Controller, HWND parentWindow,
             ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler);
  WV2_METHOD(CreateWebResourceResponse, IStream* content, int statusCode, LPCWSTR reasonPhrase, LPCWSTR headers,
             ICoreWebView2WebResourceResponse** response);
  WV2_METHOD(get_BrowserVersionString, LPWSTR* versionInfo);
  WV2_METHOD(add_NewBrowserVersionAvailable, ICoreWebView2NewBrowserVersionAvailableEventHandler* eventHandler,
             EventRegistrationToken* token);
  WV2_METHOD(remove_NewBrowserVersionAvailable, EventRegistrationToken token);
  WV2_NO_DELETE(ICoreWebView2Environment)
};

// The options object: the runtime reads it, the program implements it. Options2..8 each
// derive from IUnknown directly, so an implementation carries one vtable per interface.
struct ICoreWebView2EnvironmentOptions : IUnknown {
  static constexpr GUID iid{0x2FDE08A8, 0x1E9A, 0x4766, {0x8C, 0x05, 0x95, 0xA9, 0xCE, 0xB9, 0xD1, 0xC5}};
  WV2_METHOD(get_AdditionalBrowserArguments, LPWSTR* value);
  WV2_METHOD(put_AdditionalBrowserArguments, LPCWSTR value);
  WV2_METHOD(get_Language, LPWSTR* value);
  WV2_METHOD(put_Language, LPCWSTR value);
  WV2_METHOD(get_TargetCompatibleBrowserVersion, LPWSTR* value);
  WV2_METHOD(put_TargetCompatibleBrowserVersion, LPCWSTR value);
  WV2_METHOD(get_AllowSingleSignOnUsingOSPrimaryAccount, BOOL* allow);
  WV2_METHOD(put_AllowSingleSignOnUsingOSPrimaryAccount, BOOL allow);
  WV2_NO_DELETE(ICoreWebView2EnvironmentOptions)
};

struct ICoreWebView2EnvironmentOptions2 : IUnknown {
  static constexpr GUID iid{0xFF85C98A, 0x1BA7, 0x4A6B, {0x90, 0xC8, 0x2B, 0x75, 0x2C, 0x89, 0xE9, 0xE2}};
  WV2_METHOD(get_ExclusiveUserDataFolderAccess, BOOL* value);
  WV2_METHOD(put_ExclusiveUserDataFolderAccess, BOOL value);
  WV2_NO_DELETE(ICoreWebView2EnvironmentOptions2)
};

struct ICoreWebView2EnvironmentOptions3 : IUnknown {
  static constexpr GUID iid{0x4A5C436E, 0xA9E3, 0x4A2E, {0x89, 0xC3, 0x91, 0x0D, 0x35, 0x13, 0xF5, 0xCC}};
  WV2_METHOD(get_IsCustomCrashReportingEnabled, BOOL* value);
  WV2_METHOD(put_IsCustomCrashReportingEnabled, BOOL value);
  WV2_NO_DELETE(ICoreWebView2EnvironmentOptions3)
};

struct ICoreWebView2EnvironmentOptions4 : IUnknown {
  static constexpr GUID iid{0xAC52D13F, 0x0D38, 0x475A, {0x9D, 0xCA, 0x87, 0x65, 0x80, 0xD6, 0x79, 0x3E}};
  WV2_METHOD(GetCustomSchemeRegistrations, UINT32* count,
             ICoreWebView2CustomSchemeRegistration*** schemeRegistrations);
  WV2_METHOD(SetCustomSchemeRegistrations, UINT32 count, ICoreWebView2CustomSchemeRegistration** schemeRegistrations);
  WV2_NO_DELETE(ICoreWebView2EnvironmentOptions4)
};

struct ICoreWebView2EnvironmentOptions5 : IUnknown {
  static constexpr GUID iid{0x0AE35D64, 0xC47F, 0x4464, {0x81, 0x4E, 0x25, 0x9C, 0x34, 0x5D, 0x15, 0x01}};
  WV2_METHOD(get_EnableTrackingPrevention, BOOL* value);
  WV2_METHOD(put_EnableTrackingPrevention, BOOL value);
  WV2_NO_DELETE(ICoreWebView2EnvironmentOptions5)
};

struct ICoreWebView2EnvironmentOptions6 : IUnknown {
  static constexpr GUID iid{0x57D29CC3, 0xC84F, 0x42A0, {0xB0, 0xE2, 0xEF, 0xFB, 0xD5, 0xE1, 0x79, 0xDE}};
  WV2_METHOD(get_AreBrowserExtensionsEnabled, BOOL* value);
  WV2_METHOD(put_AreBrowserExtensionsEnabled, BOOL value);
  WV2_NO_DELETE(ICoreWebView2EnvironmentOptions6)
};

struct ICoreWebView2EnvironmentOptions7 : IUnknown {
  static constexpr GUID iid{0xC48D539F, 0xE39F, 0x441C, {0xAE, 0x68, 0x1F, 0x66, 0xE5, 0x70, 0xBD, 0xC5}};
  WV2_METHOD(get_ChannelSearchKind, COREWEBVIEW2_CHANNEL_SEARCH_KIND* value);
  WV2_METHOD(put_ChannelSearchKind, COREWEBVIEW2_CHANNEL_SEARCH_KIND value);
  WV2_METHOD(get_ReleaseChannels, COREWEBVIEW2_RELEASE_CHANNELS* value);
  WV2_METHOD(put_ReleaseChannels, COREWEBVIEW2_RELEASE_CHANNELS value);
  WV2_NO_DELETE(ICoreWebView2EnvironmentOptions7)
};

struct ICoreWebView2EnvironmentOptions8 : IUnknown {
  static constexpr GUID iid{0x7C7ECF51, 0xE918, 0x5CAF, {0x85, 0x3C, 0xE9, 0xA2, 0xBC, 0xC2, 0x77, 0x75}};
  WV2_METHOD(get_ScrollBarStyle, COREWEBVIEW2_SCROLLBAR_STYLE* value);
  WV2_METHOD(put_ScrollBarStyle, COREWEBVIEW2_SCROLLBAR_STYLE value);
  WV2_NO_DELETE(ICoreWebView2EnvironmentOptions8)
};

struct ICoreWebView2Controller : IUnknown {
  static constexpr GUID iid{0x4D00C0D1, 0x9434, 0x4EB6, {0x80, 0x78, 0x86, 0x97, 0xA5, 0x60, 0x33, 0x4F}};
  WV2_METHOD(get_IsVisible, BOOL* isVisible);
  WV2_METHOD(put_IsVisible, BOOL isVisible);
  WV2_METHOD(get_Bounds, RECT* bounds);
  WV2_METHOD(put_Bounds, RECT bounds);
  WV2_METHOD(get_ZoomFactor, double* zoomFactor);
  WV2_METHOD(put_ZoomFactor, double zoomFactor);
  WV2_METHOD(add_ZoomFactorChanged, ICoreWebView2ZoomFactorChangedEventHandler* eventHandler,
             EventRegistrationToken* token);
  WV2_METHOD(remove_ZoomFactorChanged, EventRegistrationToken token);
  WV2_METHOD(SetBoundsAndZoomFactor, RECT bounds, double zoomFactor);
  WV2_METHOD(MoveFocus, COREWEBVIEW2_MOVE_FOCUS_REASON reason);
  WV2_METHOD(add_MoveFocusRequested, ICoreWebView2MoveFocusRequestedEventHandler* eventHandler,
             EventRegistrationToken* token);
  WV2_METHOD(remove_MoveFocusRequested, EventRegistrationToken token);
  WV2_METHOD(add_GotFocus, ICoreWebView2FocusChangedEventHandler* eventHandler, EventRegistrationToken* token);
  WV2_METHOD(remove_GotFocus, EventRegistrationToken token);
  WV2_METHOD(add_LostFocus, ICoreWebView2FocusChangedEventHandler* eventHandler, EventRegistrationToken* token);
  WV2_METHOD(remove_LostFocus, EventRegistrationToken token);
  WV2_METHOD(add_AcceleratorKeyPressed, ICoreWebView2AcceleratorKeyPressedEventHandler* eventHandler,
             EventRegistrationToken* token);
  WV2_METHOD(remove_AcceleratorKeyPressed, EventRegistrationToken token);
  WV2_METHOD(get_ParentWindow, HWND* parentWindow);
  WV2_METHOD(put_ParentWindow, HWND parentWindow);
  WV2_METHOD(NotifyParentWindowPositionChanged, void);
  WV2_METHOD(Close, void);
  WV2_METHOD(get_CoreWebView2, ICoreWebView2** coreWebView2);
  WV2_NO_DELETE(ICoreWebView2Controller)
};

struct ICoreWebView2NavigationStartingEventHandler : IUnknown {
  static constexpr GUID iid{0x9ADBE429, 0xF36D, 0x432B, {0x9D, 0xDC, 0xF8, 0x88, 0x1F, 0xBD, 0x76, 0xE3}};
  WV2_METHOD(Invoke, ICoreWebView2* sender, ICoreWebView2NavigationStartingEventArgs* args);
  WV2_NO_DELETE(ICoreWebView2NavigationStartingEventHandler)
};

struct ICoreWebView2NavigationStartingEventArgs : IUnknown {
  static constexpr GUID iid{0x5B495469, 0xE119, 0x438A, {0x9B, 0x18, 0x76, 0x04, 0xF2, 0x5F, 0x2E, 0x49}};
  WV2_METHOD(get_Uri, LPWSTR* uri);
  WV2_METHOD(get_IsUserInitiated, BOOL* isUserInitiated);
  WV2_METHOD(get_IsRedirected, BOOL* isRedirected);
  WV2_METHOD(get_RequestHeaders, ICoreWebView2HttpRequestHeaders** requestHeaders);
  WV2_METHOD(get_Cancel, BOOL* cancel);
  WV2_METHOD(put_Cancel, BOOL cancel);
  WV2_METHOD(get_NavigationId, UINT64* navigationId);
  WV2_NO_DELETE(ICoreWebView2NavigationStartingEventArgs)
};

struct ICoreWebView2Profile : IUnknown {
  static constexpr GUID iid{0x79110AD3, 0xCD5D, 0x4373, {0x8B, 0xC3, 0xC6, 0x06, 0x58, 0xF1, 0x7A, 0x5F}};
  WV2_METHOD(get_ProfileName, LPWSTR* value);
  WV2_METHOD(get_IsInPrivateModeEnabled, BOOL* value);
  WV2_METHOD(get_ProfilePath, LPWSTR* value);
  WV2_METHOD(get_DefaultDownloadFolderPath, LPWSTR* value);
  WV2_METHOD(put_DefaultDownloadFolderPath, LPCWSTR value);
  WV2_METHOD(get_PreferredColorScheme, COREWEBVIEW2_PREFERRED_COLOR_SCHEME* value);
  WV2_METHOD(put_PreferredColorScheme, COREWEBVIEW2_PREFERRED_COLOR_SCHEME value);
  WV2_NO_DELETE(ICoreWebView2Profile)
};

struct ICoreWebView2 : IUnknown {
  static constexpr GUID iid{0x76ECEACB, 0x0462, 0x4D94, {0xAC, 0x83, 0x42, 0x3A, 0x67, 0x93, 0x77, 0x5E}};
  WV2_METHOD(get_Settings, ICoreWebView2Settings** settings);
  WV2_METHOD(get_Source, LPWSTR* uri);
  WV2_METHOD(Navigate, LPCWSTR uri);
  WV2_METHOD(NavigateToString, LPCWSTR htmlContent);
  WV2_METHOD(add_NavigationStarting, ICoreWebView2NavigationStartingEventHandler* eventHandler,
             EventRegistrationToken* token);
  WV2_METHOD(remove_NavigationStarting, EventRegistrationToken token);
  WV2_METHOD(add_ContentLoading, ICoreWebView2ContentLoadingEventHandler* eventHandler, EventRegistrationToken* token);
  WV2_METHOD(remove_ContentLoading, EventRegistrationToken token);
  WV2_METHOD(add_SourceChanged, ICoreWebView2SourceChangedEventHandler* eventHandler, EventRegistrationToken* token);
  WV2_METHOD(remove_SourceChanged, EventRegistrationToken token);
  WV2_METHOD(add_HistoryChanged, ICoreWebView2HistoryChangedEventHandler* eventHandler, EventRegistrationToken* token);
  WV2_METHOD(remove_HistoryChanged, EventRegistrationToken token);
  WV2_METHOD(add_NavigationCompleted, ICoreWebView2NavigationCompletedEventHandler* eventHandler,
             EventRegistrationToken* token);
  WV2_METHOD(remove_NavigationCompleted, EventRegistrationToken token);
  WV2_METHOD(add_FrameNavigationStarting, ICoreWebView2NavigationStartingEventHandler* eventHandler,
             EventRegistrationToken* token);
  WV2_METHOD(remove_FrameNavigationStarting, EventRegistrationToken token);
  WV2_METHOD(add_FrameNavigationCompleted, ICoreWebView2NavigationCompletedEventHandler* eventHandler,
             EventRegistrationToken* token);
  WV2_METHOD(remove_FrameNavigationCompleted, EventRegistrationToken token);
  WV2_METHOD(add_ScriptDialogOpening, ICoreWebView2ScriptDialogOpeningEventHandler* eventHandler,
             EventRegistrationToken* token);
  WV2_METHOD(remove_ScriptDialogOpening, EventRegistrationToken token);
  WV2_METHOD(add_PermissionRequested, ICoreWebView2PermissionRequestedEventHandler* eventHandler,
             EventRegistrationToken* token);
  WV2_METHOD(remove_PermissionRequested, EventRegistrationToken token);
  WV2_METHOD(add_ProcessFailed, ICoreWebView2ProcessFailedEventHandler* eventHandler, EventRegistrationToken* token);
  WV2_METHOD(remove_ProcessFailed, EventRegistrationToken token);
  WV2_METHOD(AddScriptToExecuteOnDocumentCreated, LPCWSTR javaScript,
             ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler);
  WV2_METHOD(RemoveScriptToExecuteOnDocumentCreated, LPCWSTR id);
  WV2_METHOD(ExecuteScript, LPCWSTR javaScript, ICoreWebView2ExecuteScriptCompletedHandler* handler);
  WV2_METHOD(CapturePreview, COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT imageFormat, IStream* imageStream,
             ICoreWebView2CapturePreviewCompletedHandler* handler);
  WV2_METHOD(Reload, void);
  WV2_METHOD(PostWebMessageAsJson, LPCWSTR webMessageAsJson);
  WV2_METHOD(PostWebMessageAsString, LPCWSTR webMessageAsString);
  WV2_METHOD(add_WebMessageReceived, ICoreWebView2WebMessageReceivedEventHandler* handler,
             EventRegistrationToken* token);
  WV2_METHOD(remove_WebMessageReceived, EventRegistrationToken token);
  WV2_METHOD(CallDevToolsProtocolMethod, LPCWSTR methodName, LPCWSTR parametersAsJson,
             ICoreWebView2CallDevToolsProtocolMethodCompletedHandler* handler);
  WV2_METHOD(get_BrowserProcessId, UINT32* value);
  WV2_METHOD(get_CanGoBack, BOOL* canGoBack);
  WV2_METHOD(get_CanGoForward, BOOL* canGoForward);
  WV2_METHOD(GoBack, void);
  WV2_METHOD(GoForward, void);
  WV2_METHOD(GetDevToolsProtocolEventReceiver, LPCWSTR eventName, ICoreWebView2DevToolsProtocolEventReceiver** receiver);
  WV2_METHOD(Stop, void);
  WV2_METHOD(add_NewWindowRequested, ICoreWebView2NewWindowRequestedEventHandler* eventHandler,
             EventRegistrationToken* token);
  WV2_METHOD(remove_NewWindowRequested, EventRegistrationToken token);
  WV2_METHOD(add_DocumentTitleChanged, ICoreWebView2DocumentTitleChangedEventHandler* eventHandler,
             EventRegistrationToken* token);
  WV2_METHOD(remove_DocumentTitleChanged, EventRegistrationToken token);
  WV2_METHOD(get_DocumentTitle, LPWSTR* title);
  WV2_METHOD(AddHostObjectToScript, LPCWSTR name, VARIANT* object);
  WV2_METHOD(RemoveHostObjectFromScript, LPCWSTR name);
  WV2_METHOD(OpenDevToolsWindow, void);
  WV2_METHOD(add_ContainsFullScreenElementChanged, ICoreWebView2ContainsFullScreenElementChangedEventHandler* eventHandler,
             EventRegistrationToken* token);
  WV2_METHOD(remove_ContainsFullScreenElementChanged, EventRegistrationToken token);
  WV2_METHOD(get_ContainsFullScreenElement, BOOL* containsFullScreenElement);
  WV2_METHOD(add_WebResourceRequested, ICoreWebView2WebResourceRequestedEventHandler* eventHandler,
             EventRegistrationToken* token);
  WV2_METHOD(remove_WebResourceRequested, EventRegistrationToken token);
  WV2_METHOD(AddWebResourceRequestedFilter, LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT resourceContext);
  WV2_METHOD(RemoveWebResourceRequestedFilter, LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT resourceContext);
  WV2_METHOD(add_WindowCloseRequested, ICoreWebView2WindowCloseRequestedEventHandler* eventHandler,
             EventRegistrationToken* token);
  WV2_METHOD(remove_WindowCloseRequested, EventRegistrationToken token);
  WV2_NO_DELETE(ICoreWebView2)
};

struct ICoreWebView2_2 : ICoreWebView2 {
  static constexpr GUID iid{0x9E8F0CF8, 0xE670, 0x4B5E, {0xB2, 0xBC, 0x73, 0xE0, 0x61, 0xE3, 0x18, 0x4C}};
  WV2_METHOD(add_WebResourceResponseReceived, ICoreWebView2WebResourceResponseReceivedEventHandler* eventHandler,
             EventRegistrationToken* token);
  WV2_METHOD(remove_WebResourceResponseReceived, EventRegistrationToken token);
  WV2_METHOD(NavigateWithWebResourceRequest, ICoreWebView2WebResourceRequest* request);
  WV2_METHOD(add_DOMContentLoaded, ICoreWebView2DOMContentLoadedEventHandler* eventHandler,
             EventRegistrationToken* token);
  WV2_METHOD(remove_DOMContentLoaded, EventRegistrationToken token);
  WV2_METHOD(get_CookieManager, ICoreWebView2CookieManager** cookieManager);
  WV2_METHOD(get_Environment, ICoreWebView2Environment** environment);
  WV2_NO_DELETE(ICoreWebView2_2)
};

struct ICoreWebView2_3 : ICoreWebView2_2 {
  static constexpr GUID iid{0xA0D6DF20, 0x3B92, 0x416D, {0xAA, 0x0C, 0x43, 0x7A, 0x9C, 0x72, 0x78, 0x57}};
  WV2_METHOD(TrySuspend, ICoreWebView2TrySuspendCompletedHandler* handler);
  WV2_METHOD(Resume, void);
  WV2_METHOD(get_IsSuspended, BOOL* isSuspended);
  WV2_METHOD(SetVirtualHostNameToFolderMapping, LPCWSTR hostName, LPCWSTR folderPath,
             COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND accessKind);
  WV2_METHOD(ClearVirtualHostNameToFolderMapping, LPCWSTR hostName);
  WV2_NO_DELETE(ICoreWebView2_3)
};

struct ICoreWebView2_4 : ICoreWebView2_3 {
  static constexpr GUID iid{0x20D02D59, 0x6DF2, 0x42DC, {0xBD, 0x06, 0xF9, 0x8A, 0x69, 0x4B, 0x13, 0x02}};
  WV2_METHOD(add_FrameCreated, ICoreWebView2FrameCreatedEventHandler* eventHandler, EventRegistrationToken* token);
  WV2_METHOD(remove_FrameCreated, EventRegistrationToken token);
  WV2_METHOD(add_DownloadStarting, ICoreWebView2DownloadStartingEventHandler* eventHandler,
             EventRegistrationToken* token);
  WV2_METHOD(remove_DownloadStarting, EventRegistrationToken token);
  WV2_NO_DELETE(ICoreWebView2_4)
};

struct ICoreWebView2_5 : ICoreWebView2_4 {
  static constexpr GUID iid{0xBEDB11B8, 0xD63C, 0x11EB, {0xB8, 0xBC, 0x02, 0x42, 0xAC, 0x13, 0x00, 0x03}};
  WV2_METHOD(add_ClientCertificateRequested, ICoreWebView2ClientCertificateRequestedEventHandler* eventHandler,
             EventRegistrationToken* token);
  WV2_METHOD(remove_ClientCertificateRequested, EventRegistrationToken token);
  WV2_NO_DELETE(ICoreWebView2_5)
};

struct ICoreWebView2_6 : ICoreWebView2_5 {
  static constexpr GUID iid{0x499AADAC, 0xD92C, 0x4589, {0x8A, 0x75, 0x11, 0x1B, 0xFC, 0x16, 0x77, 0x95}};
  WV2_METHOD(OpenTaskManagerWindow, void);
  WV2_NO_DELETE(ICoreWebView2_6)
};

struct ICoreWebView2_7 : ICoreWebView2_6 {
  static constexpr GUID iid{0x79C24D83, 0x09A3, 0x45AE, {0x94, 0x18, 0x48, 0x7F, 0x32, 0xA5, 0x87, 0x40}};
  WV2_METHOD(PrintToPdf, LPCWSTR ResultFilePath, ICoreWebView2PrintSettings* printSettings,
             ICoreWebView2PrintToPdfCompletedHandler* handler);
  WV2_NO_DELETE(ICoreWebView2_7)
};

struct ICoreWebView2_8 : ICoreWebView2_7 {
  static constexpr GUID iid{0xE9632730, 0x6E1E, 0x43AB, {0xB7, 0xB8, 0x7B, 0x2C, 0x9E, 0x62, 0xE0, 0x94}};
  WV2_METHOD(add_IsMutedChanged, ICoreWebView2IsMutedChangedEventHandler* eventHandler, EventRegistrationToken* token);
  WV2_METHOD(remove_IsMutedChanged, EventRegistrationToken token);
  WV2_METHOD(get_IsMuted, BOOL* value);
  WV2_METHOD(put_IsMuted, BOOL value);
  WV2_METHOD(add_IsDocumentPlayingAudioChanged, ICoreWebView2IsDocumentPlayingAudioChangedEventHandler* eventHandler,
             EventRegistrationToken* token);
  WV2_METHOD(remove_IsDocumentPlayingAudioChanged, EventRegistrationToken token);
  WV2_METHOD(get_IsDocumentPlayingAudio, BOOL* value);
  WV2_NO_DELETE(ICoreWebView2_8)
};

struct ICoreWebView2_9 : ICoreWebView2_8 {
  static constexpr GUID iid{0x4D7B2EAB, 0x9FDC, 0x468D, {0xB9, 0x98, 0xA9, 0x26, 0x0B, 0x5E, 0xD6, 0x51}};
  WV2_METHOD(add_IsDefaultDownloadDialogOpenChanged, ICoreWebView2IsDefaultDownloadDialogOpenChangedEventHandler* handler,
             EventRegistrationToken* token);
  WV2_METHOD(remove_IsDefaultDownloadDialogOpenChanged, EventRegistrationToken token);
  WV2_METHOD(get_IsDefaultDownloadDialogOpen, BOOL* value);
  WV2_METHOD(OpenDefaultDownloadDialog, void);
  WV2_METHOD(CloseDefaultDownloadDialog, void);
  WV2_METHOD(get_DefaultDownloadDialogCornerAlignment, COREWEBVIEW2_DEFAULT_DOWNLOAD_DIALOG_CORNER_ALIGNMENT* value);
  WV2_METHOD(put_DefaultDownloadDialogCornerAlignment, COREWEBVIEW2_DEFAULT_DOWNLOAD_DIALOG_CORNER_ALIGNMENT value);
  WV2_METHOD(get_DefaultDownloadDialogMargin, POINT* value);
  WV2_METHOD(put_DefaultDownloadDialogMargin, POINT value);
  WV2_NO_DELETE(ICoreWebView2_9)
};

struct ICoreWebView2_10 : ICoreWebView2_9 {
  static constexpr GUID iid{0xB1690564, 0x6F5A, 0x4983, {0x8E, 0x48, 0x31, 0xD1, 0x14, 0x3F, 0xEC, 0xDB}};
  WV2_METHOD(add_BasicAuthenticationRequested, ICoreWebView2BasicAuthenticationRequestedEventHandler* eventHandler,
             EventRegistrationToken* token);
  WV2_METHOD(remove_BasicAuthenticationRequested, EventRegistrationToken token);
  WV2_NO_DELETE(ICoreWebView2_10)
};

struct ICoreWebView2_11 : ICoreWebView2_10 {
  static constexpr GUID iid{0x0BE78E56, 0xC193, 0x4051, {0xB9, 0x43, 0x23, 0xB4, 0x60, 0xC0, 0x8B, 0xDB}};
  WV2_METHOD(CallDevToolsProtocolMethodForSession, LPCWSTR sessionId, LPCWSTR methodName, LPCWSTR parametersAsJson,
             ICoreWebView2CallDevToolsProtocolMethodCompletedHandler* handler);
  WV2_METHOD(add_ContextMenuRequested, ICoreWebView2ContextMenuRequestedEventHandler* eventHandler,
             EventRegistrationToken* token);
  WV2_METHOD(remove_ContextMenuRequested, EventRegistrationToken token);
  WV2_NO_DELETE(ICoreWebView2_11)
};

struct ICoreWebView2_12 : ICoreWebView2_11 {
  static constexpr GUID iid{0x35D69927, 0xBCFA, 0x4566, {0x93, 0x49, 0x6B, 0x3E, 0x0D, 0x15, 0x4C, 0xAC}};
  WV2_METHOD(add_StatusBarTextChanged, ICoreWebView2StatusBarTextChangedEventHandler* eventHandler,
             EventRegistrationToken* token);
  WV2_METHOD(remove_StatusBarTextChanged, EventRegistrationToken token);
  WV2_METHOD(get_StatusBarText, LPWSTR* value);
  WV2_NO_DELETE(ICoreWebView2_12)
};

struct ICoreWebView2_13 : ICoreWebView2_12 {
  static constexpr GUID iid{0xF75F09A8, 0x667E, 0x4983, {0x88, 0xD6, 0xC8, 0x77, 0x3F, 0x31, 0x5E, 0x84}};
  WV2_METHOD(get_Profile, ICoreWebView2Profile** value);
  WV2_NO_DELETE(ICoreWebView2_13)
};

#undef WV2_NO_DELETE
#undef WV2_METHOD

// The loader's hand-off into the runtime's client DLL (exported by name).
using CreateWebViewEnvironmentWithOptionsInternalFn = HRESULT(STDMETHODCALLTYPE*)(
    bool checkRunningInstance, int runtimeType, PCWSTR userDataFolder, IUnknown* environmentOptions,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);
inline constexpr char kRuntimeEntryPoint[] = "CreateWebViewEnvironmentWithOptionsInternal";

}  // namespace wv2

#pragma GCC diagnostic pop
