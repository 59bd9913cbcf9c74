// Every method of our WebView2 declarations sits in the vtable slot the platform notes
// give for it, with parameters of the same kinds (pointer depth, integer, floating point,
// struct by value and their sizes), and every declared interface carries the noted IID and
// declares all of the noted methods. The notes are read at run time, so a slot written
// from memory cannot agree with itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "win32/webview2/abi.hpp"

namespace {

// GCC's C++ ABI (Linux and MinGW alike): a pointer to a virtual member function holds
// 1 + the byte offset of its vtable entry.
template <class F>
long slot_of(F member) {
  static_assert(sizeof(F) == 2 * sizeof(std::uintptr_t));
  std::uintptr_t raw[2];
  std::memcpy(raw, &member, sizeof raw);
  if ((raw[0] & 1U) == 0 || raw[1] != 0) return -1;  // not virtual, or adjusts `this`
  return static_cast<long>((raw[0] - 1) / sizeof(void*));
}

template <class T>
std::string kind_of() {
  if constexpr (std::is_pointer_v<T>) {
    int depth = 0;
    using U = T;
    if constexpr (std::is_pointer_v<std::remove_pointer_t<U>>) {
      if constexpr (std::is_pointer_v<std::remove_pointer_t<std::remove_pointer_t<U>>>) {
        depth = 3;
      } else {
        depth = 2;
      }
    } else {
      depth = 1;
    }
    return "ptr" + std::to_string(depth);
  } else if constexpr (std::is_floating_point_v<T>) {
    return "f" + std::to_string(sizeof(T) * 8);
  } else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) {
    return "i" + std::to_string(sizeof(T) * 8);
  } else {
    return "s" + std::to_string(sizeof(T));
  }
}

template <class C, class... A>
std::string signature_of(HRESULT (STDMETHODCALLTYPE C::*)(A...)) {
  std::string s;
  ((s += (s.empty() ? "" : ",") + kind_of<A>()), ...);
  return s;
}

struct Declared {
  std::string interface_name;
  std::string method;
  long slot;
  std::string signature;
};

#define WV2_SLOT(I, M)                                    \
  Declared {                                              \
#I, #M, slot_of(&wv2::I::M), signature_of(&wv2::I::M) \
  }

const std::vector<Declared>& declared_methods() {
  static const std::vector<Declared> methods = {
      // ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler
      WV2_SLOT(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, Invoke),
      // ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler
      WV2_SLOT(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, Invoke),
      // ICoreWebView2ExecuteScriptCompletedHandler
      WV2_SLOT(ICoreWebView2ExecuteScriptCompletedHandler, Invoke),
      // ICoreWebView2CreateCoreWebView2ControllerCompletedHandler
      WV2_SLOT(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, Invoke),
      // ICoreWebView2Environment
      WV2_SLOT(ICoreWebView2Environment, CreateCoreWebView2Controller),
      WV2_SLOT(ICoreWebView2Environment, CreateWebResourceResponse),
      WV2_SLOT(ICoreWebView2Environment, get_BrowserVersionString),
      WV2_SLOT(ICoreWebView2Environment, add_NewBrowserVersionAvailable),
      WV2_SLOT(ICoreWebView2Environment, remove_NewBrowserVersionAvailable),
      // ICoreWebView2EnvironmentOptions
      WV2_SLOT(ICoreWebView2EnvironmentOptions, get_AdditionalBrowserArguments),
      WV2_SLOT(ICoreWebView2EnvironmentOptions, put_AdditionalBrowserArguments),
      WV2_SLOT(ICoreWebView2EnvironmentOptions, get_Language),
      WV2_SLOT(ICoreWebView2EnvironmentOptions, put_Language),
      WV2_SLOT(ICoreWebView2EnvironmentOptions, get_TargetCompatibleBrowserVersion),
      WV2_SLOT(ICoreWebView2EnvironmentOptions, put_TargetCompatibleBrowserVersion),
      WV2_SLOT(ICoreWebView2EnvironmentOptions, get_AllowSingleSignOnUsingOSPrimaryAccount),
      WV2_SLOT(ICoreWebView2EnvironmentOptions, put_AllowSingleSignOnUsingOSPrimaryAccount),
      // ICoreWebView2EnvironmentOptions2
      WV2_SLOT(ICoreWebView2EnvironmentOptions2, get_ExclusiveUserDataFolderAccess),
      WV2_SLOT(ICoreWebView2EnvironmentOptions2, put_ExclusiveUserDataFolderAccess),
      // ICoreWebView2EnvironmentOptions3
      WV2_SLOT(ICoreWebView2EnvironmentOptions3, get_IsCustomCrashReportingEnabled),
      WV2_SLOT(ICoreWebView2EnvironmentOptions3, put_IsCustomCrashReportingEnabled),
      // ICoreWebView2EnvironmentOptions4
      WV2_SLOT(ICoreWebView2EnvironmentOptions4, GetCustomSchemeRegistrations),
      WV2_SLOT(ICoreWebView2EnvironmentOptions4, SetCustomSchemeRegistrations),
      // ICoreWebView2EnvironmentOptions5
      WV2_SLOT(ICoreWebView2EnvironmentOptions5, get_EnableTrackingPrevention),
      WV2_SLOT(ICoreWebView2EnvironmentOptions5, put_EnableTrackingPrevention),
      // ICoreWebView2EnvironmentOptions6
      WV2_SLOT(ICoreWebView2EnvironmentOptions6, get_AreBrowserExtensionsEnabled),
      WV2_SLOT(ICoreWebView2EnvironmentOptions6, put_AreBrowserExtensionsEnabled),
      // ICoreWebView2EnvironmentOptions7
      WV2_SLOT(ICoreWebView2EnvironmentOptions7, get_ChannelSearchKind),
      WV2_SLOT(ICoreWebView2EnvironmentOptions7, put_ChannelSearchKind),
      WV2_SLOT(ICoreWebView2EnvironmentOptions7, get_ReleaseChannels),
      WV2_SLOT(ICoreWebView2EnvironmentOptions7, put_ReleaseChannels),
      // ICoreWebView2EnvironmentOptions8
      WV2_SLOT(ICoreWebView2EnvironmentOptions8, get_ScrollBarStyle),
      WV2_SLOT(ICoreWebView2EnvironmentOptions8, put_ScrollBarStyle),
      // ICoreWebView2Controller
      WV2_SLOT(ICoreWebView2Controller, get_IsVisible),
      WV2_SLOT(ICoreWebView2Controller, put_IsVisible),
      WV2_SLOT(ICoreWebView2Controller, get_Bounds),
      WV2_SLOT(ICoreWebView2Controller, put_Bounds),
      WV2_SLOT(ICoreWebView2Controller, get_ZoomFactor),
      WV2_SLOT(ICoreWebView2Controller, put_ZoomFactor),
      WV2_SLOT(ICoreWebView2Controller, add_ZoomFactorChanged),
      WV2_SLOT(ICoreWebView2Controller, remove_ZoomFactorChanged),
      WV2_SLOT(ICoreWebView2Controller, SetBoundsAndZoomFactor),
      WV2_SLOT(ICoreWebView2Controller, MoveFocus),
      WV2_SLOT(ICoreWebView2Controller, add_MoveFocusRequested),
      WV2_SLOT(ICoreWebView2Controller, remove_MoveFocusRequested),
      WV2_SLOT(ICoreWebView2Controller, add_GotFocus),
      WV2_SLOT(ICoreWebView2Controller, remove_GotFocus),
      WV2_SLOT(ICoreWebView2Controller, add_LostFocus),
      WV2_SLOT(ICoreWebView2Controller, remove_LostFocus),
      WV2_SLOT(ICoreWebView2Controller, add_AcceleratorKeyPressed),
      WV2_SLOT(ICoreWebView2Controller, remove_AcceleratorKeyPressed),
      WV2_SLOT(ICoreWebView2Controller, get_ParentWindow),
      WV2_SLOT(ICoreWebView2Controller, put_ParentWindow),
      WV2_SLOT(ICoreWebView2Controller, NotifyParentWindowPositionChanged),
      WV2_SLOT(ICoreWebView2Controller, Close),
      WV2_SLOT(ICoreWebView2Controller, get_CoreWebView2),
      // ICoreWebView2NavigationStartingEventHandler
      WV2_SLOT(ICoreWebView2NavigationStartingEventHandler, Invoke),
      // ICoreWebView2NavigationStartingEventArgs
      WV2_SLOT(ICoreWebView2NavigationStartingEventArgs, get_Uri),
      WV2_SLOT(ICoreWebView2NavigationStartingEventArgs, get_IsUserInitiated),
      WV2_SLOT(ICoreWebView2NavigationStartingEventArgs, get_IsRedirected),
      WV2_SLOT(ICoreWebView2NavigationStartingEventArgs, get_RequestHeaders),
      WV2_SLOT(ICoreWebView2NavigationStartingEventArgs, get_Cancel),
      WV2_SLOT(ICoreWebView2NavigationStartingEventArgs, put_Cancel),
      WV2_SLOT(ICoreWebView2NavigationStartingEventArgs, get_NavigationId),
      // ICoreWebView2Profile
      WV2_SLOT(ICoreWebView2Profile, get_ProfileName),
      WV2_SLOT(ICoreWebView2Profile, get_IsInPrivateModeEnabled),
      WV2_SLOT(ICoreWebView2Profile, get_ProfilePath),
      WV2_SLOT(ICoreWebView2Profile, get_DefaultDownloadFolderPath),
      WV2_SLOT(ICoreWebView2Profile, put_DefaultDownloadFolderPath),
      WV2_SLOT(ICoreWebView2Profile, get_PreferredColorScheme),
      WV2_SLOT(ICoreWebView2Profile, put_PreferredColorScheme),
      // ICoreWebView2
      WV2_SLOT(ICoreWebView2, get_Settings),
      WV2_SLOT(ICoreWebView2, get_Source),
      WV2_SLOT(ICoreWebView2, Navigate),
      WV2_SLOT(ICoreWebView2, NavigateToString),
      WV2_SLOT(ICoreWebView2, add_NavigationStarting),
      WV2_SLOT(ICoreWebView2, remove_NavigationStarting),
      WV2_SLOT(ICoreWebView2, add_ContentLoading),
      WV2_SLOT(ICoreWebView2, remove_ContentLoading),
      WV2_SLOT(ICoreWebView2, add_SourceChanged),
      WV2_SLOT(ICoreWebView2, remove_SourceChanged),
      WV2_SLOT(ICoreWebView2, add_HistoryChanged),
      WV2_SLOT(ICoreWebView2, remove_HistoryChanged),
      WV2_SLOT(ICoreWebView2, add_NavigationCompleted),
      WV2_SLOT(ICoreWebView2, remove_NavigationCompleted),
      WV2_SLOT(ICoreWebView2, add_FrameNavigationStarting),
      WV2_SLOT(ICoreWebView2, remove_FrameNavigationStarting),
      WV2_SLOT(ICoreWebView2, add_FrameNavigationCompleted),
      WV2_SLOT(ICoreWebView2, remove_FrameNavigationCompleted),
      WV2_SLOT(ICoreWebView2, add_ScriptDialogOpening),
      WV2_SLOT(ICoreWebView2, remove_ScriptDialogOpening),
      WV2_SLOT(ICoreWebView2, add_PermissionRequested),
      WV2_SLOT(ICoreWebView2, remove_PermissionRequested),
      WV2_SLOT(ICoreWebView2, add_ProcessFailed),
      WV2_SLOT(ICoreWebView2, remove_ProcessFailed),
      WV2_SLOT(ICoreWebView2, AddScriptToExecuteOnDocumentCreated),
      WV2_SLOT(ICoreWebView2, RemoveScriptToExecuteOnDocumentCreated),
      WV2_SLOT(ICoreWebView2, ExecuteScript),
      WV2_SLOT(ICoreWebView2, CapturePreview),
      WV2_SLOT(ICoreWebView2, Reload),
      WV2_SLOT(ICoreWebView2, PostWebMessageAsJson),
      WV2_SLOT(ICoreWebView2, PostWebMessageAsString),
      WV2_SLOT(ICoreWebView2, add_WebMessageReceived),
      WV2_SLOT(ICoreWebView2, remove_WebMessageReceived),
      WV2_SLOT(ICoreWebView2, CallDevToolsProtocolMethod),
      WV2_SLOT(ICoreWebView2, get_BrowserProcessId),
      WV2_SLOT(ICoreWebView2, get_CanGoBack),
      WV2_SLOT(ICoreWebView2, get_CanGoForward),
      WV2_SLOT(ICoreWebView2, GoBack),
      WV2_SLOT(ICoreWebView2, GoForward),
      WV2_SLOT(ICoreWebView2, GetDevToolsProtocolEventReceiver),
      WV2_SLOT(ICoreWebView2, Stop),
      WV2_SLOT(ICoreWebView2, add_NewWindowRequested),
      WV2_SLOT(ICoreWebView2, remove_NewWindowRequested),
      WV2_SLOT(ICoreWebView2, add_DocumentTitleChanged),
      WV2_SLOT(ICoreWebView2, remove_DocumentTitleChanged),
      WV2_SLOT(ICoreWebView2, get_DocumentTitle),
      WV2_SLOT(ICoreWebView2, AddHostObjectToScript),
      WV2_SLOT(ICoreWebView2, RemoveHostObjectFromScript),
      WV2_SLOT(ICoreWebView2, OpenDevToolsWindow),
      WV2_SLOT(ICoreWebView2, add_ContainsFullScreenElementChanged),
      WV2_SLOT(ICoreWebView2, remove_ContainsFullScreenElementChanged),
      WV2_SLOT(ICoreWebView2, get_ContainsFullScreenElement),
      WV2_SLOT(ICoreWebView2, add_WebResourceRequested),
      WV2_SLOT(ICoreWebView2, remove_WebResourceRequested),
      WV2_SLOT(ICoreWebView2, AddWebResourceRequestedFilter),
      WV2_SLOT(ICoreWebView2, RemoveWebResourceRequestedFilter),
      WV2_SLOT(ICoreWebView2, add_WindowCloseRequested),
      WV2_SLOT(ICoreWebView2, remove_WindowCloseRequested),
      // ICoreWebView2_2
      WV2_SLOT(ICoreWebView2_2, add_WebResourceResponseReceived),
      WV2_SLOT(ICoreWebView2_2, remove_WebResourceResponseReceived),
      WV2_SLOT(ICoreWebView2_2, NavigateWithWebResourceRequest),
      WV2_SLOT(ICoreWebView2_2, add_DOMContentLoaded),
      WV2_SLOT(ICoreWebView2_2, remove_DOMContentLoaded),
      WV2_SLOT(ICoreWebView2_2, get_CookieManager),
      WV2_SLOT(ICoreWebView2_2, get_Environment),
      // ICoreWebView2_3
      WV2_SLOT(ICoreWebView2_3, TrySuspend),
      WV2_SLOT(ICoreWebView2_3, Resume),
      WV2_SLOT(ICoreWebView2_3, get_IsSuspended),
      WV2_SLOT(ICoreWebView2_3, SetVirtualHostNameToFolderMapping),
      WV2_SLOT(ICoreWebView2_3, ClearVirtualHostNameToFolderMapping),
      // ICoreWebView2_4
      WV2_SLOT(ICoreWebView2_4, add_FrameCreated),
      WV2_SLOT(ICoreWebView2_4, remove_FrameCreated),
      WV2_SLOT(ICoreWebView2_4, add_DownloadStarting),
      WV2_SLOT(ICoreWebView2_4, remove_DownloadStarting),
      // ICoreWebView2_5
      WV2_SLOT(ICoreWebView2_5, add_ClientCertificateRequested),
      WV2_SLOT(ICoreWebView2_5, remove_ClientCertificateRequested),
      // ICoreWebView2_6
      WV2_SLOT(ICoreWebView2_6, OpenTaskManagerWindow),
      // ICoreWebView2_7
      WV2_SLOT(ICoreWebView2_7, PrintToPdf),
      // ICoreWebView2_8
      WV2_SLOT(ICoreWebView2_8, add_IsMutedChanged),
      WV2_SLOT(ICoreWebView2_8, remove_IsMutedChanged),
      WV2_SLOT(ICoreWebView2_8, get_IsMuted),
      WV2_SLOT(ICoreWebView2_8, put_IsMuted),
      WV2_SLOT(ICoreWebView2_8, add_IsDocumentPlayingAudioChanged),
      WV2_SLOT(ICoreWebView2_8, remove_IsDocumentPlayingAudioChanged),
      WV2_SLOT(ICoreWebView2_8, get_IsDocumentPlayingAudio),
      // ICoreWebView2_9
      WV2_SLOT(ICoreWebView2_9, add_IsDefaultDownloadDialogOpenChanged),
      WV2_SLOT(ICoreWebView2_9, remove_IsDefaultDownloadDialogOpenChanged),
      WV2_SLOT(ICoreWebView2_9, get_IsDefaultDownloadDialogOpen),
      WV2_SLOT(ICoreWebView2_9, OpenDefaultDownloadDialog),
      WV2_SLOT(ICoreWebView2_9, CloseDefaultDownloadDialog),
      WV2_SLOT(ICoreWebView2_9, get_DefaultDownloadDialogCornerAlignment),
      WV2_SLOT(ICoreWebView2_9, put_DefaultDownloadDialogCornerAlignment),
      WV2_SLOT(ICoreWebView2_9, get_DefaultDownloadDialogMargin),
      WV2_SLOT(ICoreWebView2_9, put_DefaultDownloadDialogMargin),
      // ICoreWebView2_10
      WV2_SLOT(ICoreWebView2_10, add_BasicAuthenticationRequested),
      WV2_SLOT(ICoreWebView2_10, remove_BasicAuthenticationRequested),
      // ICoreWebView2_11
      WV2_SLOT(ICoreWebView2_11, CallDevToolsProtocolMethodForSession),
      WV2_SLOT(ICoreWebView2_11, add_ContextMenuRequested),
      WV2_SLOT(ICoreWebView2_11, remove_ContextMenuRequested),
      // ICoreWebView2_12
      WV2_SLOT(ICoreWebView2_12, add_StatusBarTextChanged),
      WV2_SLOT(ICoreWebView2_12, remove_StatusBarTextChanged),
      WV2_SLOT(ICoreWebView2_12, get_StatusBarText),
      // ICoreWebView2_13
      WV2_SLOT(ICoreWebView2_13, get_Profile),
      // ICoreWebView2_14 … _21 (slots only in the notes), then _22
      WV2_SLOT(ICoreWebView2_14, add_ServerCertificateErrorDetected),
      WV2_SLOT(ICoreWebView2_14, remove_ServerCertificateErrorDetected),
      WV2_SLOT(ICoreWebView2_14, ClearServerCertificateErrorActions),
      WV2_SLOT(ICoreWebView2_15, add_FaviconChanged),
      WV2_SLOT(ICoreWebView2_15, remove_FaviconChanged),
      WV2_SLOT(ICoreWebView2_15, get_FaviconUri),
      WV2_SLOT(ICoreWebView2_15, GetFavicon),
      WV2_SLOT(ICoreWebView2_16, Print),
      WV2_SLOT(ICoreWebView2_16, ShowPrintUI),
      WV2_SLOT(ICoreWebView2_16, PrintToPdfStream),
      WV2_SLOT(ICoreWebView2_17, PostSharedBufferToScript),
      WV2_SLOT(ICoreWebView2_18, add_LaunchingExternalUriScheme),
      WV2_SLOT(ICoreWebView2_18, remove_LaunchingExternalUriScheme),
      WV2_SLOT(ICoreWebView2_19, get_MemoryUsageTargetLevel),
      WV2_SLOT(ICoreWebView2_19, put_MemoryUsageTargetLevel),
      WV2_SLOT(ICoreWebView2_20, get_FrameId),
      WV2_SLOT(ICoreWebView2_21, ExecuteScriptWithResult),
      WV2_SLOT(ICoreWebView2_22, AddWebResourceRequestedFilterWithRequestSourceKinds),
      WV2_SLOT(ICoreWebView2_22, RemoveWebResourceRequestedFilterWithRequestSourceKinds),
      WV2_SLOT(ICoreWebView2_23, PostWebMessageAsJsonWithAdditionalObjects),
      WV2_SLOT(ICoreWebView2_24, add_NotificationReceived),
      WV2_SLOT(ICoreWebView2_24, remove_NotificationReceived),
      // ICoreWebView2NotificationReceivedEventHandler
      WV2_SLOT(ICoreWebView2NotificationReceivedEventHandler, Invoke),
      // ICoreWebView2NavigationCompletedEventArgs, its handler; ICoreWebView2ContentLoadingEventArgs, its
      // handler
      WV2_SLOT(ICoreWebView2NavigationCompletedEventArgs, get_IsSuccess),
      WV2_SLOT(ICoreWebView2NavigationCompletedEventArgs, get_WebErrorStatus),
      WV2_SLOT(ICoreWebView2NavigationCompletedEventArgs, get_NavigationId),
      WV2_SLOT(ICoreWebView2NavigationCompletedEventHandler, Invoke),
      WV2_SLOT(ICoreWebView2ContentLoadingEventArgs, get_IsErrorPage),
      WV2_SLOT(ICoreWebView2ContentLoadingEventArgs, get_NavigationId),
      WV2_SLOT(ICoreWebView2ContentLoadingEventHandler, Invoke),
      // ICoreWebView2Controller2 … 4
      WV2_SLOT(ICoreWebView2Controller2, get_DefaultBackgroundColor),
      WV2_SLOT(ICoreWebView2Controller2, put_DefaultBackgroundColor),
      WV2_SLOT(ICoreWebView2Controller3, get_RasterizationScale),
      WV2_SLOT(ICoreWebView2Controller3, put_RasterizationScale),
      WV2_SLOT(ICoreWebView2Controller3, get_ShouldDetectMonitorScaleChanges),
      WV2_SLOT(ICoreWebView2Controller3, put_ShouldDetectMonitorScaleChanges),
      WV2_SLOT(ICoreWebView2Controller3, add_RasterizationScaleChanged),
      WV2_SLOT(ICoreWebView2Controller3, remove_RasterizationScaleChanged),
      WV2_SLOT(ICoreWebView2Controller3, get_BoundsMode),
      WV2_SLOT(ICoreWebView2Controller3, put_BoundsMode),
      WV2_SLOT(ICoreWebView2Controller4, get_AllowExternalDrop),
      WV2_SLOT(ICoreWebView2Controller4, put_AllowExternalDrop),  // ICoreWebView2Settings
      WV2_SLOT(ICoreWebView2Settings, get_IsScriptEnabled),
      WV2_SLOT(ICoreWebView2Settings, put_IsScriptEnabled),
      WV2_SLOT(ICoreWebView2Settings, get_IsWebMessageEnabled),
      WV2_SLOT(ICoreWebView2Settings, put_IsWebMessageEnabled),
      WV2_SLOT(ICoreWebView2Settings, get_AreDefaultScriptDialogsEnabled),
      WV2_SLOT(ICoreWebView2Settings, put_AreDefaultScriptDialogsEnabled),
      WV2_SLOT(ICoreWebView2Settings, get_IsStatusBarEnabled),
      WV2_SLOT(ICoreWebView2Settings, put_IsStatusBarEnabled),
      WV2_SLOT(ICoreWebView2Settings, get_AreDevToolsEnabled),
      WV2_SLOT(ICoreWebView2Settings, put_AreDevToolsEnabled),
      WV2_SLOT(ICoreWebView2Settings, get_AreDefaultContextMenusEnabled),
      WV2_SLOT(ICoreWebView2Settings, put_AreDefaultContextMenusEnabled),
      WV2_SLOT(ICoreWebView2Settings, get_AreHostObjectsAllowed),
      WV2_SLOT(ICoreWebView2Settings, put_AreHostObjectsAllowed),
      WV2_SLOT(ICoreWebView2Settings, get_IsZoomControlEnabled),
      WV2_SLOT(ICoreWebView2Settings, put_IsZoomControlEnabled),
      WV2_SLOT(ICoreWebView2Settings, get_IsBuiltInErrorPageEnabled),
      WV2_SLOT(ICoreWebView2Settings, put_IsBuiltInErrorPageEnabled),
      // ICoreWebView2Settings2
      WV2_SLOT(ICoreWebView2Settings2, get_UserAgent),
      WV2_SLOT(ICoreWebView2Settings2, put_UserAgent),
      // ICoreWebView2Settings3
      WV2_SLOT(ICoreWebView2Settings3, get_AreBrowserAcceleratorKeysEnabled),
      WV2_SLOT(ICoreWebView2Settings3, put_AreBrowserAcceleratorKeysEnabled),
      // ICoreWebView2Settings4
      WV2_SLOT(ICoreWebView2Settings4, get_IsPasswordAutosaveEnabled),
      WV2_SLOT(ICoreWebView2Settings4, put_IsPasswordAutosaveEnabled),
      WV2_SLOT(ICoreWebView2Settings4, get_IsGeneralAutofillEnabled),
      WV2_SLOT(ICoreWebView2Settings4, put_IsGeneralAutofillEnabled),
      // ICoreWebView2Settings5
      WV2_SLOT(ICoreWebView2Settings5, get_IsPinchZoomEnabled),
      WV2_SLOT(ICoreWebView2Settings5, put_IsPinchZoomEnabled),
      // ICoreWebView2Settings6
      WV2_SLOT(ICoreWebView2Settings6, get_IsSwipeNavigationEnabled),
      WV2_SLOT(ICoreWebView2Settings6, put_IsSwipeNavigationEnabled),
      // ICoreWebView2Settings7
      WV2_SLOT(ICoreWebView2Settings7, get_HiddenPdfToolbarItems),
      WV2_SLOT(ICoreWebView2Settings7, put_HiddenPdfToolbarItems),
      // ICoreWebView2Settings8
      WV2_SLOT(ICoreWebView2Settings8, get_IsReputationCheckingRequired),
      WV2_SLOT(ICoreWebView2Settings8, put_IsReputationCheckingRequired),
      // ICoreWebView2Settings9
      WV2_SLOT(ICoreWebView2Settings9, get_IsNonClientRegionSupportEnabled),
      WV2_SLOT(ICoreWebView2Settings9, put_IsNonClientRegionSupportEnabled),
      // ICoreWebView2Deferral
      WV2_SLOT(ICoreWebView2Deferral, Complete),
      // ICoreWebView2HttpRequestHeaders
      WV2_SLOT(ICoreWebView2HttpRequestHeaders, GetHeader),
      WV2_SLOT(ICoreWebView2HttpRequestHeaders, GetHeaders),
      WV2_SLOT(ICoreWebView2HttpRequestHeaders, Contains),
      WV2_SLOT(ICoreWebView2HttpRequestHeaders, SetHeader),
      WV2_SLOT(ICoreWebView2HttpRequestHeaders, RemoveHeader),
      WV2_SLOT(ICoreWebView2HttpRequestHeaders, GetIterator),
      // ICoreWebView2HttpResponseHeaders
      WV2_SLOT(ICoreWebView2HttpResponseHeaders, AppendHeader),
      WV2_SLOT(ICoreWebView2HttpResponseHeaders, Contains),
      WV2_SLOT(ICoreWebView2HttpResponseHeaders, GetHeader),
      WV2_SLOT(ICoreWebView2HttpResponseHeaders, GetHeaders),
      WV2_SLOT(ICoreWebView2HttpResponseHeaders, GetIterator),
      // ICoreWebView2WebResourceRequest
      WV2_SLOT(ICoreWebView2WebResourceRequest, get_Uri),
      WV2_SLOT(ICoreWebView2WebResourceRequest, put_Uri),
      WV2_SLOT(ICoreWebView2WebResourceRequest, get_Method),
      WV2_SLOT(ICoreWebView2WebResourceRequest, put_Method),
      WV2_SLOT(ICoreWebView2WebResourceRequest, get_Content),
      WV2_SLOT(ICoreWebView2WebResourceRequest, put_Content),
      WV2_SLOT(ICoreWebView2WebResourceRequest, get_Headers),
      // ICoreWebView2WebResourceResponse
      WV2_SLOT(ICoreWebView2WebResourceResponse, get_Content),
      WV2_SLOT(ICoreWebView2WebResourceResponse, put_Content),
      WV2_SLOT(ICoreWebView2WebResourceResponse, get_Headers),
      WV2_SLOT(ICoreWebView2WebResourceResponse, get_StatusCode),
      WV2_SLOT(ICoreWebView2WebResourceResponse, put_StatusCode),
      WV2_SLOT(ICoreWebView2WebResourceResponse, get_ReasonPhrase),
      WV2_SLOT(ICoreWebView2WebResourceResponse, put_ReasonPhrase),
      // ICoreWebView2WebResourceRequestedEventArgs
      WV2_SLOT(ICoreWebView2WebResourceRequestedEventArgs, get_Request),
      WV2_SLOT(ICoreWebView2WebResourceRequestedEventArgs, get_Response),
      WV2_SLOT(ICoreWebView2WebResourceRequestedEventArgs, put_Response),
      WV2_SLOT(ICoreWebView2WebResourceRequestedEventArgs, GetDeferral),
      WV2_SLOT(ICoreWebView2WebResourceRequestedEventArgs, get_ResourceContext),
      // ICoreWebView2WebResourceRequestedEventHandler
      WV2_SLOT(ICoreWebView2WebResourceRequestedEventHandler, Invoke),
      // ICoreWebView2WebMessageReceivedEventArgs
      WV2_SLOT(ICoreWebView2WebMessageReceivedEventArgs, get_Source),
      WV2_SLOT(ICoreWebView2WebMessageReceivedEventArgs, get_WebMessageAsJson),
      WV2_SLOT(ICoreWebView2WebMessageReceivedEventArgs, TryGetWebMessageAsString),
      // ICoreWebView2WebMessageReceivedEventHandler
      WV2_SLOT(ICoreWebView2WebMessageReceivedEventHandler, Invoke),
      // ICoreWebView2NewWindowRequestedEventArgs
      WV2_SLOT(ICoreWebView2NewWindowRequestedEventArgs, get_Uri),
      WV2_SLOT(ICoreWebView2NewWindowRequestedEventArgs, put_NewWindow),
      WV2_SLOT(ICoreWebView2NewWindowRequestedEventArgs, get_NewWindow),
      WV2_SLOT(ICoreWebView2NewWindowRequestedEventArgs, put_Handled),
      WV2_SLOT(ICoreWebView2NewWindowRequestedEventArgs, get_Handled),
      WV2_SLOT(ICoreWebView2NewWindowRequestedEventArgs, get_IsUserInitiated),
      WV2_SLOT(ICoreWebView2NewWindowRequestedEventArgs, GetDeferral),
      WV2_SLOT(ICoreWebView2NewWindowRequestedEventArgs, get_WindowFeatures),
      // ICoreWebView2NewWindowRequestedEventHandler
      WV2_SLOT(ICoreWebView2NewWindowRequestedEventHandler, Invoke),
      // ICoreWebView2DownloadStartingEventArgs
      WV2_SLOT(ICoreWebView2DownloadStartingEventArgs, get_DownloadOperation),
      WV2_SLOT(ICoreWebView2DownloadStartingEventArgs, get_Cancel),
      WV2_SLOT(ICoreWebView2DownloadStartingEventArgs, put_Cancel),
      WV2_SLOT(ICoreWebView2DownloadStartingEventArgs, get_ResultFilePath),
      WV2_SLOT(ICoreWebView2DownloadStartingEventArgs, put_ResultFilePath),
      WV2_SLOT(ICoreWebView2DownloadStartingEventArgs, get_Handled),
      WV2_SLOT(ICoreWebView2DownloadStartingEventArgs, put_Handled),
      WV2_SLOT(ICoreWebView2DownloadStartingEventArgs, GetDeferral),
      // ICoreWebView2DownloadOperation
      WV2_SLOT(ICoreWebView2DownloadOperation, add_BytesReceivedChanged),
      WV2_SLOT(ICoreWebView2DownloadOperation, remove_BytesReceivedChanged),
      WV2_SLOT(ICoreWebView2DownloadOperation, add_EstimatedEndTimeChanged),
      WV2_SLOT(ICoreWebView2DownloadOperation, remove_EstimatedEndTimeChanged),
      WV2_SLOT(ICoreWebView2DownloadOperation, add_StateChanged),
      WV2_SLOT(ICoreWebView2DownloadOperation, remove_StateChanged),
      WV2_SLOT(ICoreWebView2DownloadOperation, get_Uri),
      WV2_SLOT(ICoreWebView2DownloadOperation, get_ContentDisposition),
      WV2_SLOT(ICoreWebView2DownloadOperation, get_MimeType),
      WV2_SLOT(ICoreWebView2DownloadOperation, get_TotalBytesToReceive),
      WV2_SLOT(ICoreWebView2DownloadOperation, get_BytesReceived),
      WV2_SLOT(ICoreWebView2DownloadOperation, get_EstimatedEndTime),
      WV2_SLOT(ICoreWebView2DownloadOperation, get_ResultFilePath),
      WV2_SLOT(ICoreWebView2DownloadOperation, get_State),
      WV2_SLOT(ICoreWebView2DownloadOperation, get_InterruptReason),
      WV2_SLOT(ICoreWebView2DownloadOperation, Cancel),
      WV2_SLOT(ICoreWebView2DownloadOperation, Pause),
      WV2_SLOT(ICoreWebView2DownloadOperation, Resume),
      WV2_SLOT(ICoreWebView2DownloadOperation, get_CanResume),
      // ICoreWebView2DownloadStartingEventHandler
      WV2_SLOT(ICoreWebView2DownloadStartingEventHandler, Invoke),
      // ICoreWebView2WindowCloseRequestedEventHandler
      WV2_SLOT(ICoreWebView2WindowCloseRequestedEventHandler, Invoke),
      // ICoreWebView2ProcessFailedEventArgs
      WV2_SLOT(ICoreWebView2ProcessFailedEventArgs, get_ProcessFailedKind),
      // ICoreWebView2ProcessFailedEventHandler
      WV2_SLOT(ICoreWebView2ProcessFailedEventHandler, Invoke),
  };
  return methods;
}

struct DeclaredInterface {
  std::string name;
  GUID iid;
};

#define WV2_INTERFACE(I) \
  DeclaredInterface {    \
#I, wv2::I::iid      \
  }

const std::vector<DeclaredInterface>& declared_interfaces() {
  static const std::vector<DeclaredInterface> interfaces = {
      WV2_INTERFACE(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler),
      WV2_INTERFACE(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler),
      WV2_INTERFACE(ICoreWebView2ExecuteScriptCompletedHandler),
      WV2_INTERFACE(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler),
      WV2_INTERFACE(ICoreWebView2Environment),
      WV2_INTERFACE(ICoreWebView2EnvironmentOptions),
      WV2_INTERFACE(ICoreWebView2EnvironmentOptions2),
      WV2_INTERFACE(ICoreWebView2EnvironmentOptions3),
      WV2_INTERFACE(ICoreWebView2EnvironmentOptions4),
      WV2_INTERFACE(ICoreWebView2EnvironmentOptions5),
      WV2_INTERFACE(ICoreWebView2EnvironmentOptions6),
      WV2_INTERFACE(ICoreWebView2EnvironmentOptions7),
      WV2_INTERFACE(ICoreWebView2EnvironmentOptions8),
      WV2_INTERFACE(ICoreWebView2Controller),
      WV2_INTERFACE(ICoreWebView2NavigationStartingEventHandler),
      WV2_INTERFACE(ICoreWebView2NavigationStartingEventArgs),
      WV2_INTERFACE(ICoreWebView2Profile),
      WV2_INTERFACE(ICoreWebView2),
      WV2_INTERFACE(ICoreWebView2_2),
      WV2_INTERFACE(ICoreWebView2_3),
      WV2_INTERFACE(ICoreWebView2_4),
      WV2_INTERFACE(ICoreWebView2_5),
      WV2_INTERFACE(ICoreWebView2_6),
      WV2_INTERFACE(ICoreWebView2_7),
      WV2_INTERFACE(ICoreWebView2_8),
      WV2_INTERFACE(ICoreWebView2_9),
      WV2_INTERFACE(ICoreWebView2_10),
      WV2_INTERFACE(ICoreWebView2_11),
      WV2_INTERFACE(ICoreWebView2_12),
      WV2_INTERFACE(ICoreWebView2_13),
      WV2_INTERFACE(ICoreWebView2_14),
      WV2_INTERFACE(ICoreWebView2_15),
      WV2_INTERFACE(ICoreWebView2_16),
      WV2_INTERFACE(ICoreWebView2_17),
      WV2_INTERFACE(ICoreWebView2_18),
      WV2_INTERFACE(ICoreWebView2_19),
      WV2_INTERFACE(ICoreWebView2_20),
      WV2_INTERFACE(ICoreWebView2_21),
      WV2_INTERFACE(ICoreWebView2_22),
      WV2_INTERFACE(ICoreWebView2_23),
      WV2_INTERFACE(ICoreWebView2_24),
      WV2_INTERFACE(ICoreWebView2NotificationReceivedEventHandler),
      WV2_INTERFACE(ICoreWebView2NavigationCompletedEventArgs),
      WV2_INTERFACE(ICoreWebView2NavigationCompletedEventHandler),
      WV2_INTERFACE(ICoreWebView2ContentLoadingEventArgs),
      WV2_INTERFACE(ICoreWebView2ContentLoadingEventHandler),
      WV2_INTERFACE(ICoreWebView2Controller2),
      WV2_INTERFACE(ICoreWebView2Controller3),
      WV2_INTERFACE(ICoreWebView2Controller4),
      WV2_INTERFACE(ICoreWebView2Settings),
      WV2_INTERFACE(ICoreWebView2Settings2),
      WV2_INTERFACE(ICoreWebView2Settings3),
      WV2_INTERFACE(ICoreWebView2Settings4),
      WV2_INTERFACE(ICoreWebView2Settings5),
      WV2_INTERFACE(ICoreWebView2Settings6),
      WV2_INTERFACE(ICoreWebView2Settings7),
      WV2_INTERFACE(ICoreWebView2Settings8),
      WV2_INTERFACE(ICoreWebView2Settings9),
      WV2_INTERFACE(ICoreWebView2Deferral),
      WV2_INTERFACE(ICoreWebView2HttpRequestHeaders),
      WV2_INTERFACE(ICoreWebView2HttpResponseHeaders),
      WV2_INTERFACE(ICoreWebView2WebResourceRequest),
      WV2_INTERFACE(ICoreWebView2WebResourceResponse),
      WV2_INTERFACE(ICoreWebView2WebResourceRequestedEventArgs),
      WV2_INTERFACE(ICoreWebView2WebResourceRequestedEventHandler),
      WV2_INTERFACE(ICoreWebView2WebMessageReceivedEventArgs),
      WV2_INTERFACE(ICoreWebView2WebMessageReceivedEventHandler),
      WV2_INTERFACE(ICoreWebView2NewWindowRequestedEventArgs),
      WV2_INTERFACE(ICoreWebView2NewWindowRequestedEventHandler),
      WV2_INTERFACE(ICoreWebView2DownloadStartingEventArgs),
      WV2_INTERFACE(ICoreWebView2DownloadStartingEventHandler),
      WV2_INTERFACE(ICoreWebView2DownloadOperation),
      WV2_INTERFACE(ICoreWebView2WindowCloseRequestedEventHandler),
      WV2_INTERFACE(ICoreWebView2ProcessFailedEventArgs),
      WV2_INTERFACE(ICoreWebView2ProcessFailedEventHandler),
  };
  return interfaces;
}

// ---- the notes ----

// The notes' summary of ICoreWebView2_14 … _21 gives slots and names, no parameters.
inline const std::string kSlotOnly = "(slot only)";

struct NotedMethod {
  long slot;
  std::string signature;  // kSlotOnly when the notes give no parameters
};
struct NotedInterface {
  std::string iid;
  std::string base;
  long own_first = -1, own_last = -1;
  std::map<std::string, NotedMethod> methods;
};

std::string trim(std::string s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const auto last = s.find_last_not_of(" \t");
  return s.substr(first, last - first + 1);
}

// One parameter as the notes write it ("const LPCWSTR uri", "RECT bounds",
// "ICoreWebView2Controller **result") reduced to the kinds kind_of() produces.
std::string noted_kind(std::string parameter) {
  parameter = trim(parameter);
  if (parameter.rfind("const ", 0) == 0) parameter = parameter.substr(6);
  const int stars = static_cast<int>(std::count(parameter.begin(), parameter.end(), '*'));
  std::string type = parameter.substr(0, parameter.find_first_of(" *"));
  static const std::set<std::string> text_or_handle = {"LPCWSTR", "LPWSTR", "PCWSTR", "HWND"};
  const int depth = stars + (text_or_handle.count(type) ? 1 : 0);
  if (depth > 0) return "ptr" + std::to_string(depth);
  static const std::map<std::string, std::string> by_value = {{"BOOL", "i32"},
                                                              {"int", "i32"},
                                                              {"UINT32", "i32"},
                                                              {"HRESULT", "i32"},
                                                              {"UINT64", "i64"},
                                                              {"INT64", "i64"},
                                                              {"double", "f64"},
                                                              {"RECT", "s16"},
                                                              {"POINT", "s8"},
                                                              {"EventRegistrationToken", "s8"},
                                                              {"COREWEBVIEW2_COLOR", "s4"}};
  if (auto it = by_value.find(type); it != by_value.end()) return it->second;
  if (type.rfind("COREWEBVIEW2_", 0) == 0) return "i32";  // MIDL v1_enum
  return "unknown:" + type;
}

std::string noted_signature(const std::string& parameters) {
  if (trim(parameters) == "void") return {};
  std::string out;
  std::stringstream in(parameters);
  std::string parameter;
  while (std::getline(in, parameter, ',')) out += (out.empty() ? "" : ",") + noted_kind(parameter);
  return out;
}

std::map<std::string, NotedInterface> read_notes() {
  std::ifstream file(QUILLORY_SHARED_DIR "/platform/webview2-abi.md");
  std::map<std::string, NotedInterface> notes;
  if (!file) return notes;
  const std::regex heading(R"(^#### (\w+)\s*$)");
  const std::regex header(R"(^IID `(\{[0-9A-Fa-f-]+\})` · base `(\w+)` · own slots (\d+)–(\d+))");
  const std::regex row(R"(^\| (\d+) \| `(\w+)` \| `([^`]*)` \|)");
  const std::regex summary(
      R"(^\| (ICoreWebView2_\d+) \| `(\{[0-9A-Fa-f-]+\})` \| (\w+) \| (\d+)–(\d+) \| ([^|]*) \|)");
  const std::regex summary_method(R"((\d+) `(\w+)`)");
  // Interfaces noted as one table row each: name, IID, base, and their first own method,
  // in slot 3 unless the row names its slot.
  const std::regex handler_row(
      R"(^\| `(\w+)` \| `(\{[0-9A-Fa-f-]+\})` \| `(\w+)` \| (?:(\d+) )?`(\w+)\(([^)]*)\)`)");
  const std::regex row_method(R"((\d+) `(\w+)\(([^)]*)\)`)");
  std::string line;
  NotedInterface* current = nullptr;
  std::smatch m;
  while (std::getline(file, line)) {
    if (std::regex_match(line, m, heading)) {
      current = &notes[m[1]];
    } else if (line.rfind("##", 0) == 0) {
      current = nullptr;
    } else if (current && std::regex_search(line, m, header)) {
      current->iid = m[1];
      current->base = m[2];
      current->own_first = std::stol(m[3]);
      current->own_last = std::stol(m[4]);
    } else if (std::regex_search(line, m, handler_row)) {
      NotedInterface& handler = notes[m[1]];
      handler.iid = m[2];
      handler.base = m[3];
      const long slot = m[4].matched ? std::stol(m[4]) : 3;
      handler.own_first = slot;
      handler.own_last = slot;
      handler.methods[m[5]] = NotedMethod{slot, noted_signature(m[6])};
      // A row may note more methods after the first, each with its slot.
      const std::string rest = m.suffix();
      for (std::sregex_iterator it(rest.begin(), rest.end(), row_method), end; it != end; ++it) {
        const long more = std::stol((*it)[1]);
        handler.methods[(*it)[2]] = NotedMethod{more, noted_signature((*it)[3])};
        handler.own_last = std::max(handler.own_last, more);
      }
    } else if (current && std::regex_search(line, m, row)) {
      current->methods[m[2]] = NotedMethod{std::stol(m[1]), noted_signature(m[3])};
    } else if (std::regex_search(line, m, summary)) {
      NotedInterface& later = notes[m[1]];
      later.iid = m[2];
      later.base = m[3];
      later.own_first = std::stol(m[4]);
      later.own_last = std::stol(m[5]);
      const std::string methods = m[6];
      for (std::sregex_iterator it(methods.begin(), methods.end(), summary_method), end; it != end; ++it) {
        later.methods[(*it)[2]] = NotedMethod{std::stol((*it)[1]), kSlotOnly};
      }
    }
  }
  return notes;
}

const std::map<std::string, NotedInterface>& notes() {
  static const auto n = read_notes();
  return n;
}

std::string guid_text(const GUID& g) {
  char text[40];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2],
                g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return text;
}

TEST(WebView2AbiLayout, NotesAreReadable) {
  // A parser that silently found nothing would make every other check here vacuous.
  ASSERT_FALSE(notes().empty()) << "cannot read " QUILLORY_SHARED_DIR "/platform/webview2-abi.md";
  ASSERT_EQ(notes().count("ICoreWebView2"), 1U);
  EXPECT_EQ(notes().at("ICoreWebView2").methods.size(), 58U);
  EXPECT_EQ(notes().at("ICoreWebView2").methods.at("Navigate").slot, 5);
  // The summary table of the later members is read too.
  ASSERT_EQ(notes().count("ICoreWebView2_17"), 1U);
  EXPECT_EQ(notes().at("ICoreWebView2_17").methods.at("PostSharedBufferToScript").slot, 116);
  EXPECT_EQ(
      notes().at("ICoreWebView2_22").methods.at("AddWebResourceRequestedFilterWithRequestSourceKinds").slot,
      123);
}

TEST(WebView2AbiLayout, EveryDeclaredMethodSitsInItsNotedSlot) {
  ASSERT_FALSE(notes().empty());
  for (const auto& d : declared_methods()) {
    SCOPED_TRACE(d.interface_name + "::" + d.method);
    auto it = notes().find(d.interface_name);
    ASSERT_NE(it, notes().end()) << "interface not in the notes";
    auto m = it->second.methods.find(d.method);
    ASSERT_NE(m, it->second.methods.end()) << "method not in the notes for this interface";
    EXPECT_EQ(d.slot, m->second.slot);
    if (m->second.signature != kSlotOnly) {
      EXPECT_EQ(d.signature, m->second.signature);
    }
  }
}

TEST(WebView2AbiLayout, EveryDeclaredInterfaceHasItsNotedIidAndAllItsMethods) {
  ASSERT_FALSE(notes().empty());
  for (const auto& i : declared_interfaces()) {
    SCOPED_TRACE(i.name);
    auto it = notes().find(i.name);
    ASSERT_NE(it, notes().end());
    EXPECT_EQ(guid_text(i.iid), it->second.iid);
    std::set<std::string> declared;
    for (const auto& d : declared_methods())
      if (d.interface_name == i.name) declared.insert(d.method);
    std::set<std::string> noted;
    for (const auto& [name, method] : it->second.methods) noted.insert(name);
    EXPECT_EQ(declared, noted);
    EXPECT_EQ(static_cast<long>(noted.size()), it->second.own_last - it->second.own_first + 1);
  }
}

}  // namespace
