// Our own declarations of the WebView2 COM interfaces this program calls or implements,
// with their IIDs. Only these are declared; every slot up to the last one used is present,
// because a vtable is positional: a missing or reordered method calls the wrong function.
// tests/shell/win32/webview2_abi_layout_test.cpp checks every slot and IID against the platform notes.
#pragma once

#include <cstdint>

#include "win32/webview2/com_types.hpp"

// COM objects go with their last Release, never through delete on an interface, and the
// system's IUnknown has no virtual destructor (a vtable slot would move).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

namespace wv2 {

// Interfaces that are only passed around by pointer here.
struct ICoreWebView2AcceleratorKeyPressedEventHandler;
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
struct ICoreWebView2BytesReceivedChangedEventHandler;
struct ICoreWebView2DownloadOperation;
struct ICoreWebView2EstimatedEndTimeChangedEventHandler;
struct ICoreWebView2ExecuteScriptCompletedHandler;
struct ICoreWebView2FocusChangedEventHandler;
struct ICoreWebView2FrameCreatedEventHandler;
struct ICoreWebView2HttpHeadersCollectionIterator;
struct ICoreWebView2HistoryChangedEventHandler;
struct ICoreWebView2IsDefaultDownloadDialogOpenChangedEventHandler;
struct ICoreWebView2IsDocumentPlayingAudioChangedEventHandler;
struct ICoreWebView2IsMutedChangedEventHandler;
struct ICoreWebView2MoveFocusRequestedEventHandler;
struct ICoreWebView2NavigationCompletedEventHandler;
struct ICoreWebView2NewBrowserVersionAvailableEventHandler;
struct ICoreWebView2NotificationReceivedEventArgs;
struct ICoreWebView2ObjectCollectionView;
struct ICoreWebView2PermissionRequestedEventHandler;
struct ICoreWebView2PrintSettings;
struct ICoreWebView2PrintToPdfCompletedHandler;
struct ICoreWebView2ProcessFailedEventHandler;
struct ICoreWebView2ScriptDialogOpeningEventHandler;
struct ICoreWebView2SourceChangedEventHandler;
struct ICoreWebView2StateChangedEventHandler;
struct ICoreWebView2StatusBarTextChangedEventHandler;
struct ICoreWebView2TrySuspendCompletedHandler;
struct ICoreWebView2WindowFeatures;
struct ICoreWebView2WebResourceResponseReceivedEventHandler;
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
enum COREWEBVIEW2_WEB_RESOURCE_CONTEXT : std::int32_t {
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL = 0,
};
enum COREWEBVIEW2_PROCESS_FAILED_KIND : std::int32_t {
  COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED = 0,
  COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED = 1,
  COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE = 2,
  COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED = 3,
  COREWEBVIEW2_PROCESS_FAILED_KIND_UTILITY_PROCESS_EXITED = 4,
  COREWEBVIEW2_PROCESS_FAILED_KIND_SANDBOX_HELPER_PROCESS_EXITED = 5,
  COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED = 6,
  COREWEBVIEW2_PROCESS_FAILED_KIND_PPAPI_PLUGIN_PROCESS_EXITED = 7,
  COREWEBVIEW2_PROCESS_FAILED_KIND_PPAPI_BROKER_PROCESS_EXITED = 8,
  COREWEBVIEW2_PROCESS_FAILED_KIND_UNKNOWN_PROCESS_EXITED = 9,
};
// Why a navigation failed: shell::WebErrorStatus has every documented value.
enum COREWEBVIEW2_WEB_ERROR_STATUS : std::int32_t {};
enum COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL : std::int32_t {
  COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL_NORMAL = 0,
  COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL_LOW = 1,
};
enum COREWEBVIEW2_PDF_TOOLBAR_ITEMS : std::int32_t {};
enum COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND : std::int32_t {};
enum COREWEBVIEW2_DEFAULT_DOWNLOAD_DIALOG_CORNER_ALIGNMENT : std::int32_t {};
// Microsoft's reference (COREWEBVIEW2_DOWNLOAD_STATE); the platform notes name the type only.
enum COREWEBVIEW2_DOWNLOAD_STATE : std::int32_t {
  COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS = 0,
  COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED = 1,
  COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED = 2,
};
enum COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON : std::int32_t {};

#define WV2_METHOD(name, ...) virtual HRESULT STDMETHODCALLTYPE name(__VA_ARGS__) = 0
// Callers never delete through an interface: objects go with their last Release.
#define WV2_NO_DELETE(name) \
 protected:                 \
  ~name() = default;        \
                            \
 public:

// Declared further down.
struct ICoreWebView2;
struct ICoreWebView2Controller;
struct ICoreWebView2DownloadStartingEventHandler;
struct ICoreWebView2Environment;
struct ICoreWebView2HttpRequestHeaders;
struct ICoreWebView2NavigationStartingEventArgs;
struct ICoreWebView2NewWindowRequestedEventHandler;
struct ICoreWebView2Profile;
struct ICoreWebView2Settings;
struct ICoreWebView2WebMessageReceivedEventHandler;
struct ICoreWebView2WebResourceRequest;
struct ICoreWebView2WebResourceRequestedEventHandler;
struct ICoreWebView2WebResourceResponse;
struct ICoreWebView2WindowCloseRequestedEventHandler;

struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler : IUnknown {
  static constexpr GUID iid{0x4E8A3389, 0xC9D8, 0x4BD2, {0xB6, 0xB5, 0x12, 0x4F, 0xEE, 0x6C, 0xC1, 0x4D}};
  WV2_METHOD(Invoke, HRESULT errorCode, ICoreWebView2Environment* result);
  WV2_NO_DELETE(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler)
};

// `result` is the added script's id, valid only during the call.
struct ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler : IUnknown {
  static constexpr GUID iid{0xB99369F3, 0x9B11, 0x47B5, {0xBC, 0x6F, 0x8E, 0x78, 0x95, 0xFC, 0xEA, 0x17}};
  WV2_METHOD(Invoke, HRESULT errorCode, LPCWSTR result);
  WV2_NO_DELETE(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler)
};

struct ICoreWebView2ExecuteScriptCompletedHandler : IUnknown {
  static constexpr GUID iid{0x49511172, 0xCC67, 0x4BCA, {0x99, 0x23, 0x13, 0x71, 0x12, 0xF4, 0xC4, 0xCC}};
  WV2_METHOD(Invoke, HRESULT errorCode, LPCWSTR resultObjectAsJson);
  WV2_NO_DELETE(ICoreWebView2ExecuteScriptCompletedHandler)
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
  WV2_METHOD(CreateWebResourceResponse, IStream* content, int statusCode, LPCWSTR reasonPhrase,
             LPCWSTR headers, ICoreWebView2WebResourceResponse** response);
  WV2_METHOD(get_BrowserVersionString, LPWSTR* versionInfo);
  WV2_METHOD(add_NewBrowserVersionAvailable,
             ICoreWebView2NewBrowserVersionAvailableEventHandler* eventHandler,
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
  WV2_METHOD(SetCustomSchemeRegistrations, UINT32 count,
             ICoreWebView2CustomSchemeRegistration** schemeRegistrations);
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
  WV2_METHOD(add_GotFocus, ICoreWebView2FocusChangedEventHandler* eventHandler,
             EventRegistrationToken* token);
  WV2_METHOD(remove_GotFocus, EventRegistrationToken token);
  WV2_METHOD(add_LostFocus, ICoreWebView2FocusChangedEventHandler* eventHandler,
             EventRegistrationToken* token);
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
  WV2_METHOD(add_ContentLoading, ICoreWebView2ContentLoadingEventHandler* eventHandler,
             EventRegistrationToken* token);
  WV2_METHOD(remove_ContentLoading, EventRegistrationToken token);
  WV2_METHOD(add_SourceChanged, ICoreWebView2SourceChangedEventHandler* eventHandler,
             EventRegistrationToken* token);
  WV2_METHOD(remove_SourceChanged, EventRegistrationToken token);
  WV2_METHOD(add_HistoryChanged, ICoreWebView2HistoryChangedEventHandler* eventHandler,
             EventRegistrationToken* token);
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
  WV2_METHOD(add_ProcessFailed, ICoreWebView2ProcessFailedEventHandler* eventHandler,
             EventRegistrationToken* token);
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
  WV2_METHOD(GetDevToolsProtocolEventReceiver, LPCWSTR eventName,
             ICoreWebView2DevToolsProtocolEventReceiver** receiver);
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
  WV2_METHOD(add_ContainsFullScreenElementChanged,
             ICoreWebView2ContainsFullScreenElementChangedEventHandler* eventHandler,
             EventRegistrationToken* token);
  WV2_METHOD(remove_ContainsFullScreenElementChanged, EventRegistrationToken token);
  WV2_METHOD(get_ContainsFullScreenElement, BOOL* containsFullScreenElement);
  WV2_METHOD(add_WebResourceRequested, ICoreWebView2WebResourceRequestedEventHandler* eventHandler,
             EventRegistrationToken* token);
  WV2_METHOD(remove_WebResourceRequested, EventRegistrationToken token);
  WV2_METHOD(AddWebResourceRequestedFilter, LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT resourceContext);
  WV2_METHOD(RemoveWebResourceRequestedFilter, LPCWSTR uri,
             COREWEBVIEW2_WEB_RESOURCE_CONTEXT resourceContext);
  WV2_METHOD(add_WindowCloseRequested, ICoreWebView2WindowCloseRequestedEventHandler* eventHandler,
             EventRegistrationToken* token);
  WV2_METHOD(remove_WindowCloseRequested, EventRegistrationToken token);
  WV2_NO_DELETE(ICoreWebView2)
};

struct ICoreWebView2_2 : ICoreWebView2 {
  static constexpr GUID iid{0x9E8F0CF8, 0xE670, 0x4B5E, {0xB2, 0xBC, 0x73, 0xE0, 0x61, 0xE3, 0x18, 0x4C}};
  WV2_METHOD(add_WebResourceResponseReceived,
             ICoreWebView2WebResourceResponseReceivedEventHandler* eventHandler,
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
  WV2_METHOD(add_FrameCreated, ICoreWebView2FrameCreatedEventHandler* eventHandler,
             EventRegistrationToken* token);
  WV2_METHOD(remove_FrameCreated, EventRegistrationToken token);
  WV2_METHOD(add_DownloadStarting, ICoreWebView2DownloadStartingEventHandler* eventHandler,
             EventRegistrationToken* token);
  WV2_METHOD(remove_DownloadStarting, EventRegistrationToken token);
  WV2_NO_DELETE(ICoreWebView2_4)
};

struct ICoreWebView2_5 : ICoreWebView2_4 {
  static constexpr GUID iid{0xBEDB11B8, 0xD63C, 0x11EB, {0xB8, 0xBC, 0x02, 0x42, 0xAC, 0x13, 0x00, 0x03}};
  WV2_METHOD(add_ClientCertificateRequested,
             ICoreWebView2ClientCertificateRequestedEventHandler* eventHandler,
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
  WV2_METHOD(add_IsMutedChanged, ICoreWebView2IsMutedChangedEventHandler* eventHandler,
             EventRegistrationToken* token);
  WV2_METHOD(remove_IsMutedChanged, EventRegistrationToken token);
  WV2_METHOD(get_IsMuted, BOOL* value);
  WV2_METHOD(put_IsMuted, BOOL value);
  WV2_METHOD(add_IsDocumentPlayingAudioChanged,
             ICoreWebView2IsDocumentPlayingAudioChangedEventHandler* eventHandler,
             EventRegistrationToken* token);
  WV2_METHOD(remove_IsDocumentPlayingAudioChanged, EventRegistrationToken token);
  WV2_METHOD(get_IsDocumentPlayingAudio, BOOL* value);
  WV2_NO_DELETE(ICoreWebView2_8)
};

struct ICoreWebView2_9 : ICoreWebView2_8 {
  static constexpr GUID iid{0x4D7B2EAB, 0x9FDC, 0x468D, {0xB9, 0x98, 0xA9, 0x26, 0x0B, 0x5E, 0xD6, 0x51}};
  WV2_METHOD(add_IsDefaultDownloadDialogOpenChanged,
             ICoreWebView2IsDefaultDownloadDialogOpenChangedEventHandler* handler,
             EventRegistrationToken* token);
  WV2_METHOD(remove_IsDefaultDownloadDialogOpenChanged, EventRegistrationToken token);
  WV2_METHOD(get_IsDefaultDownloadDialogOpen, BOOL* value);
  WV2_METHOD(OpenDefaultDownloadDialog, void);
  WV2_METHOD(CloseDefaultDownloadDialog, void);
  WV2_METHOD(get_DefaultDownloadDialogCornerAlignment,
             COREWEBVIEW2_DEFAULT_DOWNLOAD_DIALOG_CORNER_ALIGNMENT* value);
  WV2_METHOD(put_DefaultDownloadDialogCornerAlignment,
             COREWEBVIEW2_DEFAULT_DOWNLOAD_DIALOG_CORNER_ALIGNMENT value);
  WV2_METHOD(get_DefaultDownloadDialogMargin, POINT* value);
  WV2_METHOD(put_DefaultDownloadDialogMargin, POINT value);
  WV2_NO_DELETE(ICoreWebView2_9)
};

struct ICoreWebView2_10 : ICoreWebView2_9 {
  static constexpr GUID iid{0xB1690564, 0x6F5A, 0x4983, {0x8E, 0x48, 0x31, 0xD1, 0x14, 0x3F, 0xEC, 0xDB}};
  WV2_METHOD(add_BasicAuthenticationRequested,
             ICoreWebView2BasicAuthenticationRequestedEventHandler* eventHandler,
             EventRegistrationToken* token);
  WV2_METHOD(remove_BasicAuthenticationRequested, EventRegistrationToken token);
  WV2_NO_DELETE(ICoreWebView2_10)
};

struct ICoreWebView2_11 : ICoreWebView2_10 {
  static constexpr GUID iid{0x0BE78E56, 0xC193, 0x4051, {0xB9, 0x43, 0x23, 0xB4, 0x60, 0xC0, 0x8B, 0xDB}};
  WV2_METHOD(CallDevToolsProtocolMethodForSession, LPCWSTR sessionId, LPCWSTR methodName,
             LPCWSTR parametersAsJson, ICoreWebView2CallDevToolsProtocolMethodCompletedHandler* handler);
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

// ---- Settings (one chain: Settings9's vtable holds every slot of the ones before it) ----

struct ICoreWebView2Settings : IUnknown {
  static constexpr GUID iid{0xE562E4F0, 0xD7FA, 0x43AC, {0x8D, 0x71, 0xC0, 0x51, 0x50, 0x49, 0x9F, 0x00}};
  WV2_METHOD(get_IsScriptEnabled, BOOL* isScriptEnabled);
  WV2_METHOD(put_IsScriptEnabled, BOOL isScriptEnabled);
  WV2_METHOD(get_IsWebMessageEnabled, BOOL* isWebMessageEnabled);
  WV2_METHOD(put_IsWebMessageEnabled, BOOL isWebMessageEnabled);
  WV2_METHOD(get_AreDefaultScriptDialogsEnabled, BOOL* areDefaultScriptDialogsEnabled);
  WV2_METHOD(put_AreDefaultScriptDialogsEnabled, BOOL areDefaultScriptDialogsEnabled);
  WV2_METHOD(get_IsStatusBarEnabled, BOOL* isStatusBarEnabled);
  WV2_METHOD(put_IsStatusBarEnabled, BOOL isStatusBarEnabled);
  WV2_METHOD(get_AreDevToolsEnabled, BOOL* areDevToolsEnabled);
  WV2_METHOD(put_AreDevToolsEnabled, BOOL areDevToolsEnabled);
  WV2_METHOD(get_AreDefaultContextMenusEnabled, BOOL* enabled);
  WV2_METHOD(put_AreDefaultContextMenusEnabled, BOOL enabled);
  WV2_METHOD(get_AreHostObjectsAllowed, BOOL* allowed);
  WV2_METHOD(put_AreHostObjectsAllowed, BOOL allowed);
  WV2_METHOD(get_IsZoomControlEnabled, BOOL* enabled);
  WV2_METHOD(put_IsZoomControlEnabled, BOOL enabled);
  WV2_METHOD(get_IsBuiltInErrorPageEnabled, BOOL* enabled);
  WV2_METHOD(put_IsBuiltInErrorPageEnabled, BOOL enabled);
  WV2_NO_DELETE(ICoreWebView2Settings)
};

struct ICoreWebView2Settings2 : ICoreWebView2Settings {
  static constexpr GUID iid{0xEE9A0F68, 0xF46C, 0x4E32, {0xAC, 0x23, 0xEF, 0x8C, 0xAC, 0x22, 0x4D, 0x2A}};
  WV2_METHOD(get_UserAgent, LPWSTR* value);
  WV2_METHOD(put_UserAgent, LPCWSTR value);
  WV2_NO_DELETE(ICoreWebView2Settings2)
};

struct ICoreWebView2Settings3 : ICoreWebView2Settings2 {
  static constexpr GUID iid{0xFDB5AB74, 0xAF33, 0x4854, {0x84, 0xF0, 0x0A, 0x63, 0x1D, 0xEB, 0x5E, 0xBA}};
  WV2_METHOD(get_AreBrowserAcceleratorKeysEnabled, BOOL* value);
  WV2_METHOD(put_AreBrowserAcceleratorKeysEnabled, BOOL value);
  WV2_NO_DELETE(ICoreWebView2Settings3)
};

struct ICoreWebView2Settings4 : ICoreWebView2Settings3 {
  static constexpr GUID iid{0xCB56846C, 0x4168, 0x4D53, {0xB0, 0x4F, 0x03, 0xB6, 0xD6, 0x79, 0x6F, 0xF2}};
  WV2_METHOD(get_IsPasswordAutosaveEnabled, BOOL* value);
  WV2_METHOD(put_IsPasswordAutosaveEnabled, BOOL value);
  WV2_METHOD(get_IsGeneralAutofillEnabled, BOOL* value);
  WV2_METHOD(put_IsGeneralAutofillEnabled, BOOL value);
  WV2_NO_DELETE(ICoreWebView2Settings4)
};

struct ICoreWebView2Settings5 : ICoreWebView2Settings4 {
  static constexpr GUID iid{0x183E7052, 0x1D03, 0x43A0, {0xAB, 0x99, 0x98, 0xE0, 0x43, 0xB6, 0x6B, 0x39}};
  WV2_METHOD(get_IsPinchZoomEnabled, BOOL* value);
  WV2_METHOD(put_IsPinchZoomEnabled, BOOL value);
  WV2_NO_DELETE(ICoreWebView2Settings5)
};

struct ICoreWebView2Settings6 : ICoreWebView2Settings5 {
  static constexpr GUID iid{0x11CB3ACD, 0x9BC8, 0x43B8, {0x83, 0xBF, 0xF4, 0x07, 0x53, 0x71, 0x4F, 0x87}};
  WV2_METHOD(get_IsSwipeNavigationEnabled, BOOL* value);
  WV2_METHOD(put_IsSwipeNavigationEnabled, BOOL value);
  WV2_NO_DELETE(ICoreWebView2Settings6)
};

struct ICoreWebView2Settings7 : ICoreWebView2Settings6 {
  static constexpr GUID iid{0x488DC902, 0x35EF, 0x42D2, {0xBC, 0x7D, 0x94, 0xB6, 0x5C, 0x4B, 0xC4, 0x9C}};
  WV2_METHOD(get_HiddenPdfToolbarItems, COREWEBVIEW2_PDF_TOOLBAR_ITEMS* value);
  WV2_METHOD(put_HiddenPdfToolbarItems, COREWEBVIEW2_PDF_TOOLBAR_ITEMS value);
  WV2_NO_DELETE(ICoreWebView2Settings7)
};

struct ICoreWebView2Settings8 : ICoreWebView2Settings7 {
  static constexpr GUID iid{0x9E6B0E8F, 0x86AD, 0x4E81, {0x81, 0x47, 0xA9, 0xB5, 0xED, 0xB6, 0x86, 0x50}};
  WV2_METHOD(get_IsReputationCheckingRequired, BOOL* value);
  WV2_METHOD(put_IsReputationCheckingRequired, BOOL value);
  WV2_NO_DELETE(ICoreWebView2Settings8)
};

struct ICoreWebView2Settings9 : ICoreWebView2Settings8 {
  static constexpr GUID iid{0x0528A73B, 0xE92D, 0x49F4, {0x92, 0x7A, 0xE5, 0x47, 0xDD, 0xDA, 0xA3, 0x7D}};
  WV2_METHOD(get_IsNonClientRegionSupportEnabled, BOOL* value);
  WV2_METHOD(put_IsNonClientRegionSupportEnabled, BOOL value);
  WV2_NO_DELETE(ICoreWebView2Settings9)
};

// ---- web resource requests and their answers ----

struct ICoreWebView2Deferral : IUnknown {
  static constexpr GUID iid{0xC10E7F7B, 0xB585, 0x46F0, {0xA6, 0x23, 0x8B, 0xEF, 0xBF, 0x3E, 0x4E, 0xE0}};
  WV2_METHOD(Complete, void);
  WV2_NO_DELETE(ICoreWebView2Deferral)
};

struct ICoreWebView2HttpRequestHeaders : IUnknown {
  static constexpr GUID iid{0xE86CAC0E, 0x5523, 0x465C, {0xB5, 0x36, 0x8F, 0xB9, 0xFC, 0x8C, 0x8C, 0x60}};
  WV2_METHOD(GetHeader, LPCWSTR name, LPWSTR* value);
  WV2_METHOD(GetHeaders, LPCWSTR name, ICoreWebView2HttpHeadersCollectionIterator** value);
  WV2_METHOD(Contains, LPCWSTR name, BOOL* value);
  WV2_METHOD(SetHeader, LPCWSTR name, LPCWSTR value);
  WV2_METHOD(RemoveHeader, LPCWSTR name);
  WV2_METHOD(GetIterator, ICoreWebView2HttpHeadersCollectionIterator** value);
  WV2_NO_DELETE(ICoreWebView2HttpRequestHeaders)
};

struct ICoreWebView2HttpResponseHeaders : IUnknown {
  static constexpr GUID iid{0x03C5FF5A, 0x9B45, 0x4A88, {0x88, 0x1C, 0x89, 0xA9, 0xF3, 0x28, 0x61, 0x9C}};
  WV2_METHOD(AppendHeader, LPCWSTR name, LPCWSTR value);
  WV2_METHOD(Contains, LPCWSTR name, BOOL* value);
  WV2_METHOD(GetHeader, LPCWSTR name, LPWSTR* value);
  WV2_METHOD(GetHeaders, LPCWSTR name, ICoreWebView2HttpHeadersCollectionIterator** value);
  WV2_METHOD(GetIterator, ICoreWebView2HttpHeadersCollectionIterator** value);
  WV2_NO_DELETE(ICoreWebView2HttpResponseHeaders)
};

struct ICoreWebView2WebResourceRequest : IUnknown {
  static constexpr GUID iid{0x97055CD4, 0x512C, 0x4264, {0x8B, 0x5F, 0xE3, 0xF4, 0x46, 0xCE, 0xA6, 0xA5}};
  WV2_METHOD(get_Uri, LPWSTR* uri);
  WV2_METHOD(put_Uri, LPCWSTR uri);
  WV2_METHOD(get_Method, LPWSTR* method);
  WV2_METHOD(put_Method, LPCWSTR method);
  WV2_METHOD(get_Content, IStream** content);
  WV2_METHOD(put_Content, IStream* content);
  WV2_METHOD(get_Headers, ICoreWebView2HttpRequestHeaders** headers);
  WV2_NO_DELETE(ICoreWebView2WebResourceRequest)
};

struct ICoreWebView2WebResourceResponse : IUnknown {
  static constexpr GUID iid{0xAAFCC94F, 0xFA27, 0x48FD, {0x97, 0xDF, 0x83, 0x0E, 0xF7, 0x5A, 0xAE, 0xC9}};
  WV2_METHOD(get_Content, IStream** content);
  WV2_METHOD(put_Content, IStream* content);
  WV2_METHOD(get_Headers, ICoreWebView2HttpResponseHeaders** headers);
  WV2_METHOD(get_StatusCode, int* statusCode);
  WV2_METHOD(put_StatusCode, int statusCode);
  WV2_METHOD(get_ReasonPhrase, LPWSTR* reasonPhrase);
  WV2_METHOD(put_ReasonPhrase, LPCWSTR reasonPhrase);
  WV2_NO_DELETE(ICoreWebView2WebResourceResponse)
};

struct ICoreWebView2WebResourceRequestedEventArgs : IUnknown {
  static constexpr GUID iid{0x453E667F, 0x12C7, 0x49D4, {0xBE, 0x6D, 0xDD, 0xBE, 0x79, 0x56, 0xF5, 0x7A}};
  WV2_METHOD(get_Request, ICoreWebView2WebResourceRequest** request);
  WV2_METHOD(get_Response, ICoreWebView2WebResourceResponse** response);
  WV2_METHOD(put_Response, ICoreWebView2WebResourceResponse* response);
  WV2_METHOD(GetDeferral, ICoreWebView2Deferral** deferral);
  WV2_METHOD(get_ResourceContext, COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context);
  WV2_NO_DELETE(ICoreWebView2WebResourceRequestedEventArgs)
};

struct ICoreWebView2WebResourceRequestedEventHandler : IUnknown {
  static constexpr GUID iid{0xAB00B74C, 0x15F1, 0x4646, {0x80, 0xE8, 0xE7, 0x63, 0x41, 0xD2, 0x5D, 0x71}};
  WV2_METHOD(Invoke, ICoreWebView2* sender, ICoreWebView2WebResourceRequestedEventArgs* args);
  WV2_NO_DELETE(ICoreWebView2WebResourceRequestedEventHandler)
};

// ---- messages the page posts ----

struct ICoreWebView2WebMessageReceivedEventArgs : IUnknown {
  static constexpr GUID iid{0x0F99A40C, 0xE962, 0x4207, {0x9E, 0x92, 0xE3, 0xD5, 0x42, 0xEF, 0xF8, 0x49}};
  WV2_METHOD(get_Source, LPWSTR* value);
  WV2_METHOD(get_WebMessageAsJson, LPWSTR* value);
  WV2_METHOD(TryGetWebMessageAsString, LPWSTR* value);
  WV2_NO_DELETE(ICoreWebView2WebMessageReceivedEventArgs)
};

struct ICoreWebView2WebMessageReceivedEventHandler : IUnknown {
  static constexpr GUID iid{0x57213F19, 0x00E6, 0x49FA, {0x8E, 0x07, 0x89, 0x8E, 0xA0, 0x1E, 0xCB, 0xD2}};
  WV2_METHOD(Invoke, ICoreWebView2* sender, ICoreWebView2WebMessageReceivedEventArgs* args);
  WV2_NO_DELETE(ICoreWebView2WebMessageReceivedEventHandler)
};

// ---- new windows, downloads, the page's close request ----

struct ICoreWebView2NewWindowRequestedEventArgs : IUnknown {
  static constexpr GUID iid{0x34ACB11C, 0xFC37, 0x4418, {0x91, 0x32, 0xF9, 0xC2, 0x1D, 0x1E, 0xAF, 0xB9}};
  WV2_METHOD(get_Uri, LPWSTR* uri);
  WV2_METHOD(put_NewWindow, ICoreWebView2* newWindow);
  WV2_METHOD(get_NewWindow, ICoreWebView2** newWindow);
  WV2_METHOD(put_Handled, BOOL handled);
  WV2_METHOD(get_Handled, BOOL* handled);
  WV2_METHOD(get_IsUserInitiated, BOOL* isUserInitiated);
  WV2_METHOD(GetDeferral, ICoreWebView2Deferral** deferral);
  WV2_METHOD(get_WindowFeatures, ICoreWebView2WindowFeatures** value);
  WV2_NO_DELETE(ICoreWebView2NewWindowRequestedEventArgs)
};

struct ICoreWebView2NewWindowRequestedEventHandler : IUnknown {
  static constexpr GUID iid{0xD4C185FE, 0xC81C, 0x4989, {0x97, 0xAF, 0x2D, 0x3F, 0xA7, 0xAB, 0x56, 0x51}};
  WV2_METHOD(Invoke, ICoreWebView2* sender, ICoreWebView2NewWindowRequestedEventArgs* args);
  WV2_NO_DELETE(ICoreWebView2NewWindowRequestedEventHandler)
};

struct ICoreWebView2DownloadStartingEventArgs : IUnknown {
  static constexpr GUID iid{0xE99BBE21, 0x43E9, 0x4544, {0xA7, 0x32, 0x28, 0x27, 0x64, 0xEA, 0xFA, 0x60}};
  WV2_METHOD(get_DownloadOperation, ICoreWebView2DownloadOperation** downloadOperation);
  WV2_METHOD(get_Cancel, BOOL* cancel);
  WV2_METHOD(put_Cancel, BOOL cancel);
  WV2_METHOD(get_ResultFilePath, LPWSTR* resultFilePath);
  WV2_METHOD(put_ResultFilePath, LPCWSTR resultFilePath);
  WV2_METHOD(get_Handled, BOOL* handled);
  WV2_METHOD(put_Handled, BOOL handled);
  WV2_METHOD(GetDeferral, ICoreWebView2Deferral** deferral);
  WV2_NO_DELETE(ICoreWebView2DownloadStartingEventArgs)
};

// Its progress events need handler interfaces the platform notes give no IIDs for: a running
// download is polled instead (page_downloads.cpp).
struct ICoreWebView2DownloadOperation : IUnknown {
  static constexpr GUID iid{0x3D6B6CF2, 0xAFE1, 0x44C7, {0xA9, 0x95, 0xC6, 0x51, 0x17, 0x71, 0x43, 0x36}};
  WV2_METHOD(add_BytesReceivedChanged, ICoreWebView2BytesReceivedChangedEventHandler* eventHandler,
             EventRegistrationToken* token);
  WV2_METHOD(remove_BytesReceivedChanged, EventRegistrationToken token);
  WV2_METHOD(add_EstimatedEndTimeChanged, ICoreWebView2EstimatedEndTimeChangedEventHandler* eventHandler,
             EventRegistrationToken* token);
  WV2_METHOD(remove_EstimatedEndTimeChanged, EventRegistrationToken token);
  WV2_METHOD(add_StateChanged, ICoreWebView2StateChangedEventHandler* eventHandler,
             EventRegistrationToken* token);
  WV2_METHOD(remove_StateChanged, EventRegistrationToken token);
  WV2_METHOD(get_Uri, LPWSTR* uri);
  WV2_METHOD(get_ContentDisposition, LPWSTR* contentDisposition);
  WV2_METHOD(get_MimeType, LPWSTR* mimeType);
  WV2_METHOD(get_TotalBytesToReceive, INT64* totalBytesToReceive);
  WV2_METHOD(get_BytesReceived, INT64* bytesReceived);
  WV2_METHOD(get_EstimatedEndTime, LPWSTR* estimatedEndTime);
  WV2_METHOD(get_ResultFilePath, LPWSTR* resultFilePath);
  WV2_METHOD(get_State, COREWEBVIEW2_DOWNLOAD_STATE* downloadState);
  WV2_METHOD(get_InterruptReason, COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON* interruptReason);
  WV2_METHOD(Cancel, void);
  WV2_METHOD(Pause, void);
  WV2_METHOD(Resume, void);
  WV2_METHOD(get_CanResume, BOOL* canResume);
  WV2_NO_DELETE(ICoreWebView2DownloadOperation)
};

struct ICoreWebView2DownloadStartingEventHandler : IUnknown {
  static constexpr GUID iid{0xEFEDC989, 0xC396, 0x41CA, {0x83, 0xF7, 0x07, 0xF8, 0x45, 0xA5, 0x57, 0x24}};
  WV2_METHOD(Invoke, ICoreWebView2* sender, ICoreWebView2DownloadStartingEventArgs* args);
  WV2_NO_DELETE(ICoreWebView2DownloadStartingEventHandler)
};

// The event has no arguments interface of its own.
struct ICoreWebView2WindowCloseRequestedEventHandler : IUnknown {
  static constexpr GUID iid{0x5C19E9E0, 0x092F, 0x486B, {0xAF, 0xFA, 0xCA, 0x82, 0x31, 0x91, 0x30, 0x39}};
  WV2_METHOD(Invoke, ICoreWebView2* sender, IUnknown* args);
  WV2_NO_DELETE(ICoreWebView2WindowCloseRequestedEventHandler)
};

// ---- Newer interfaces, reached by QueryInterface; a runtime without them answers
// E_NOINTERFACE and the program keeps its fallback ----

enum COREWEBVIEW2_BOUNDS_MODE : std::int32_t {
  COREWEBVIEW2_BOUNDS_MODE_USE_RAW_PIXELS = 0,
  COREWEBVIEW2_BOUNDS_MODE_USE_RASTERIZATION_SCALE = 1,
};
// Flags; 32 bits like every MIDL v1_enum.
enum COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS : std::uint32_t {
  COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_NONE = 0x0,
  COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT = 0x1,
  COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_SHARED_WORKER = 0x2,
  COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_SERVICE_WORKER = 0x4,
  COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL = 0xFFFFFFFF,
};
struct COREWEBVIEW2_COLOR {
  BYTE A;
  BYTE R;
  BYTE G;
  BYTE B;
};
struct ICoreWebView2RasterizationScaleChangedEventHandler;

struct ICoreWebView2Controller2 : ICoreWebView2Controller {
  static constexpr GUID iid{0xC979903E, 0xD4CA, 0x4228, {0x92, 0xEB, 0x47, 0xEE, 0x3F, 0xA9, 0x6E, 0xAB}};
  WV2_METHOD(get_DefaultBackgroundColor, COREWEBVIEW2_COLOR* value);
  WV2_METHOD(put_DefaultBackgroundColor, COREWEBVIEW2_COLOR value);
  WV2_NO_DELETE(ICoreWebView2Controller2)
};

struct ICoreWebView2Controller3 : ICoreWebView2Controller2 {
  static constexpr GUID iid{0xF9614724, 0x5D2B, 0x41DC, {0xAE, 0xF7, 0x73, 0xD6, 0x2B, 0x51, 0x54, 0x3B}};
  WV2_METHOD(get_RasterizationScale, double* scale);
  WV2_METHOD(put_RasterizationScale, double scale);
  WV2_METHOD(get_ShouldDetectMonitorScaleChanges, BOOL* value);
  WV2_METHOD(put_ShouldDetectMonitorScaleChanges, BOOL value);
  WV2_METHOD(add_RasterizationScaleChanged, ICoreWebView2RasterizationScaleChangedEventHandler* eventHandler,
             EventRegistrationToken* token);
  WV2_METHOD(remove_RasterizationScaleChanged, EventRegistrationToken token);
  WV2_METHOD(get_BoundsMode, COREWEBVIEW2_BOUNDS_MODE* boundsMode);
  WV2_METHOD(put_BoundsMode, COREWEBVIEW2_BOUNDS_MODE boundsMode);
  WV2_NO_DELETE(ICoreWebView2Controller3)
};

// The runtime's own switch for files dropped from outside onto the web view.
struct ICoreWebView2Controller4 : ICoreWebView2Controller3 {
  static constexpr GUID iid{0x97D418D5, 0xA426, 0x4E49, {0xA1, 0x51, 0xE1, 0xA1, 0x0F, 0x32, 0x7D, 0x9E}};
  WV2_METHOD(get_AllowExternalDrop, BOOL* value);
  WV2_METHOD(put_AllowExternalDrop, BOOL value);
  WV2_NO_DELETE(ICoreWebView2Controller4)
};

// ICoreWebView2_14 … _21: the platform notes list these members by name and slot only. They
// hold the slots in place for _22 and, but for _19's memory level, are never called here, so
// their parameters are left out.
#define WV2_SLOT_ONLY(name) virtual HRESULT STDMETHODCALLTYPE name() = 0

struct ICoreWebView2_14 : ICoreWebView2_13 {
  static constexpr GUID iid{0x6DAA4F10, 0x4A90, 0x4753, {0x88, 0x98, 0x77, 0xC5, 0xDF, 0x53, 0x41, 0x65}};
  WV2_SLOT_ONLY(add_ServerCertificateErrorDetected);
  WV2_SLOT_ONLY(remove_ServerCertificateErrorDetected);
  WV2_SLOT_ONLY(ClearServerCertificateErrorActions);
  WV2_NO_DELETE(ICoreWebView2_14)
};
struct ICoreWebView2_15 : ICoreWebView2_14 {
  static constexpr GUID iid{0x517B2D1D, 0x7DAE, 0x4A66, {0xA4, 0xF4, 0x10, 0x35, 0x2F, 0xFB, 0x95, 0x18}};
  WV2_SLOT_ONLY(add_FaviconChanged);
  WV2_SLOT_ONLY(remove_FaviconChanged);
  WV2_SLOT_ONLY(get_FaviconUri);
  WV2_SLOT_ONLY(GetFavicon);
  WV2_NO_DELETE(ICoreWebView2_15)
};
struct ICoreWebView2_16 : ICoreWebView2_15 {
  static constexpr GUID iid{0x0EB34DC9, 0x9F91, 0x41E1, {0x86, 0x39, 0x95, 0xCD, 0x59, 0x43, 0x90, 0x6B}};
  WV2_SLOT_ONLY(Print);
  WV2_SLOT_ONLY(ShowPrintUI);
  WV2_SLOT_ONLY(PrintToPdfStream);
  WV2_NO_DELETE(ICoreWebView2_16)
};
struct ICoreWebView2_17 : ICoreWebView2_16 {
  static constexpr GUID iid{0x702E75D4, 0xFD44, 0x434D, {0x9D, 0x70, 0x1A, 0x68, 0xA6, 0xB1, 0x19, 0x2A}};
  WV2_SLOT_ONLY(PostSharedBufferToScript);
  WV2_NO_DELETE(ICoreWebView2_17)
};
struct ICoreWebView2_18 : ICoreWebView2_17 {
  static constexpr GUID iid{0x7A626017, 0x28BE, 0x49B2, {0xB8, 0x65, 0x3B, 0xA2, 0xB3, 0x52, 0x2D, 0x90}};
  WV2_SLOT_ONLY(add_LaunchingExternalUriScheme);
  WV2_SLOT_ONLY(remove_LaunchingExternalUriScheme);
  WV2_NO_DELETE(ICoreWebView2_18)
};
struct ICoreWebView2_19 : ICoreWebView2_18 {
  static constexpr GUID iid{0x6921F954, 0x79B0, 0x437F, {0xA9, 0x97, 0xC8, 0x58, 0x11, 0x89, 0x7C, 0x68}};
  WV2_METHOD(get_MemoryUsageTargetLevel, COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL* value);
  WV2_METHOD(put_MemoryUsageTargetLevel, COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL value);
  WV2_NO_DELETE(ICoreWebView2_19)
};
struct ICoreWebView2_20 : ICoreWebView2_19 {
  static constexpr GUID iid{0xB4BC1926, 0x7305, 0x11EE, {0xB9, 0x62, 0x02, 0x42, 0xAC, 0x12, 0x00, 0x02}};
  WV2_SLOT_ONLY(get_FrameId);
  WV2_NO_DELETE(ICoreWebView2_20)
};
struct ICoreWebView2_21 : ICoreWebView2_20 {
  static constexpr GUID iid{0xC4980DEA, 0x587B, 0x43B9, {0x81, 0x43, 0x3E, 0xF3, 0xBF, 0x55, 0x2D, 0x95}};
  WV2_SLOT_ONLY(ExecuteScriptWithResult);
  WV2_NO_DELETE(ICoreWebView2_21)
};
#undef WV2_SLOT_ONLY

// The filter that also raises WebResourceRequested for requests of workers (a service
// worker's above all), not only of documents.
struct ICoreWebView2_22 : ICoreWebView2_21 {
  static constexpr GUID iid{0xDB75DFC7, 0xA857, 0x4632, {0xA3, 0x98, 0x69, 0x69, 0xDD, 0xE2, 0x6C, 0x0A}};
  WV2_METHOD(AddWebResourceRequestedFilterWithRequestSourceKinds, LPCWSTR uri,
             COREWEBVIEW2_WEB_RESOURCE_CONTEXT ResourceContext,
             COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS requestSourceKinds);
  WV2_METHOD(RemoveWebResourceRequestedFilterWithRequestSourceKinds, LPCWSTR uri,
             COREWEBVIEW2_WEB_RESOURCE_CONTEXT ResourceContext,
             COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS requestSourceKinds);
  WV2_NO_DELETE(ICoreWebView2_22)
};

struct ICoreWebView2_23 : ICoreWebView2_22 {
  static constexpr GUID iid{0x508F0DB5, 0x90C4, 0x5872, {0x90, 0xA7, 0x26, 0x7A, 0x91, 0x37, 0x75, 0x02}};
  WV2_METHOD(PostWebMessageAsJsonWithAdditionalObjects, LPCWSTR webMessageAsJson,
             ICoreWebView2ObjectCollectionView* additionalObjects);
  WV2_NO_DELETE(ICoreWebView2_23)
};

// A notification the page shows; its args are only passed on (Handled stays FALSE).
struct ICoreWebView2NotificationReceivedEventHandler : IUnknown {
  static constexpr GUID iid{0x89C5D598, 0x8788, 0x423B, {0xBE, 0x97, 0xE6, 0xE0, 0x1C, 0x0F, 0x9E, 0xE3}};
  WV2_METHOD(Invoke, ICoreWebView2* sender, ICoreWebView2NotificationReceivedEventArgs* args);
  WV2_NO_DELETE(ICoreWebView2NotificationReceivedEventHandler)
};

struct ICoreWebView2_24 : ICoreWebView2_23 {
  static constexpr GUID iid{0x39A7AD55, 0x4287, 0x5CC1, {0x88, 0xA1, 0xC6, 0xF4, 0x58, 0x59, 0x38, 0x24}};
  WV2_METHOD(add_NotificationReceived, ICoreWebView2NotificationReceivedEventHandler* eventHandler,
             EventRegistrationToken* token);
  WV2_METHOD(remove_NotificationReceived, EventRegistrationToken token);
  WV2_NO_DELETE(ICoreWebView2_24)
};

// How a top-level navigation ended, and whether its content is the runtime's error page.
struct ICoreWebView2NavigationCompletedEventArgs : IUnknown {
  static constexpr GUID iid{0x30D68B7D, 0x20D9, 0x4752, {0xA9, 0xCA, 0xEC, 0x84, 0x48, 0xFB, 0xB5, 0xC1}};
  WV2_METHOD(get_IsSuccess, BOOL* isSuccess);
  WV2_METHOD(get_WebErrorStatus, COREWEBVIEW2_WEB_ERROR_STATUS* webErrorStatus);
  WV2_METHOD(get_NavigationId, UINT64* navigationId);
  WV2_NO_DELETE(ICoreWebView2NavigationCompletedEventArgs)
};

struct ICoreWebView2NavigationCompletedEventHandler : IUnknown {
  static constexpr GUID iid{0xD33A35BF, 0x1C49, 0x4F98, {0x93, 0xAB, 0x00, 0x6E, 0x05, 0x33, 0xFE, 0x1C}};
  WV2_METHOD(Invoke, ICoreWebView2* sender, ICoreWebView2NavigationCompletedEventArgs* args);
  WV2_NO_DELETE(ICoreWebView2NavigationCompletedEventHandler)
};

struct ICoreWebView2ContentLoadingEventArgs : IUnknown {
  static constexpr GUID iid{0x0C8A1275, 0x9B6B, 0x4901, {0x87, 0xAD, 0x70, 0xDF, 0x25, 0xBA, 0xFA, 0x6E}};
  WV2_METHOD(get_IsErrorPage, BOOL* value);
  WV2_METHOD(get_NavigationId, UINT64* value);
  WV2_NO_DELETE(ICoreWebView2ContentLoadingEventArgs)
};

struct ICoreWebView2ContentLoadingEventHandler : IUnknown {
  static constexpr GUID iid{0x364471E7, 0xF2BE, 0x4910, {0xBD, 0xBA, 0xD7, 0x20, 0x77, 0xD5, 0x1C, 0x4B}};
  WV2_METHOD(Invoke, ICoreWebView2* sender, ICoreWebView2ContentLoadingEventArgs* args);
  WV2_NO_DELETE(ICoreWebView2ContentLoadingEventHandler)
};

struct ICoreWebView2ProcessFailedEventArgs : IUnknown {
  static constexpr GUID iid{0x8155A9A4, 0x1474, 0x4A86, {0x8C, 0xAE, 0x15, 0x1B, 0x0F, 0xA6, 0xB8, 0xCA}};
  WV2_METHOD(get_ProcessFailedKind, COREWEBVIEW2_PROCESS_FAILED_KIND* kind);
  WV2_NO_DELETE(ICoreWebView2ProcessFailedEventArgs)
};

struct ICoreWebView2ProcessFailedEventHandler : IUnknown {
  static constexpr GUID iid{0x79E0AEA4, 0x990B, 0x42D9, {0xAA, 0x1D, 0x0F, 0xCC, 0x2E, 0x5B, 0xC7, 0xF1}};
  WV2_METHOD(Invoke, ICoreWebView2* sender, ICoreWebView2ProcessFailedEventArgs* args);
  WV2_NO_DELETE(ICoreWebView2ProcessFailedEventHandler)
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
