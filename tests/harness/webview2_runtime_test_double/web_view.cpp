// Part of the WebView2 runtime test double; runtime_double.hpp says what it models.
#include "runtime_double.hpp"

namespace runtime_double {

// ---- the web view, its profile, its controller and the environment ----

// Profile: 8 get_PreferredColorScheme, 9 put_PreferredColorScheme.
int g_color_scheme = 0;
HRESULT STDMETHODCALLTYPE profile_get_scheme(void*, int* value) {
  *value = g_color_scheme;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE profile_put_scheme(void*, int value) {
  g_color_scheme = value;
  record("preferred_color_scheme " + std::to_string(value));
  return S_OK;
}
const std::array<Fn, 10> kProfileVtbl = vtable<3, 10>(
    fn(&query_single<kProfile>), {{8, guarded<&profile_get_scheme>()}, {9, guarded<&profile_put_scheme>()}});

// ICoreWebView2…_13: 5 Navigate, 7/8 NavigationStarting, 9/10 ContentLoading, 15/16
// NavigationCompleted, 17/18 FrameNavigationStarting, 105 get_Profile.
bool g_started = false;
HRESULT STDMETHODCALLTYPE webview_navigate(void*, LPCWSTR uri) {
  record("navigate " + field(uri) + " at=" + now_ms());
  if (g_hang_running && !g_user_chose_reload) fault("reload_without_the_user " + field(uri));
  g_hang_running = g_user_chose_reload = false;  // the new document has a renderer that answers
  std::wstring target = uri ? uri : L"";
  // The document this navigation creates gets the scripts whose completion has run by now.
  if (!g_started) {
    g_started = true;
    later([target, missing = pending_scripts()] { after_start(target, missing); });
    return S_OK;
  }
  // A later navigation of the program's own (a recovery, or the start of a new web view):
  // raised like any; steps that waited for a new web view go on after it.
  later([target, missing = pending_scripts()] {
    raise_navigation({target}, missing);
    if (g_parked && !g_browser_exited) run_in_turn(std::exchange(g_parked, nullptr));
  });
  return S_OK;
}
HRESULT STDMETHODCALLTYPE webview_get_source(void*, LPWSTR* uri) {
  if (uri == nullptr) return E_POINTER;
  *uri = task_copy(g_document);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE webview_add_navigation_starting(void*, void* handler, INT64* token) {
  ++g_navigation_subscriptions;
  record("add_navigation_starting " + std::to_string(g_navigation_subscriptions));
  if (handler == nullptr || token == nullptr) return E_POINTER;
  add_ref(handler);
  if (g_navigation_handler) release(g_navigation_handler);
  g_navigation_handler = handler;
  *token = 7;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE webview_remove_navigation_starting(void*, INT64 token) {
  record("remove_navigation_starting " + std::to_string(token));
  if (token == 7 && g_navigation_handler) release(std::exchange(g_navigation_handler, nullptr));
  return S_OK;
}
HRESULT STDMETHODCALLTYPE webview_add_frame_navigation_starting(void*, void*, INT64* token) {
  record("add_frame_navigation_starting");
  *token = 8;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE webview_get_profile(void*, void** profile) {
  record("get_profile");
  *profile = hand_out(&g_profile);
  return S_OK;
}
// ICoreWebView2_19: 119 get_MemoryUsageTargetLevel, 120 put_MemoryUsageTargetLevel (NORMAL 0,
// LOW 1; the runtime documents no other value, so another is refused).
int g_memory_level = 0;
HRESULT STDMETHODCALLTYPE webview_get_memory_level(void*, int* value) {
  if (value == nullptr) return E_POINTER;
  *value = g_memory_level;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE webview_put_memory_level(void*, int value) {
  record("memory_usage_target_level level=" + std::to_string(value));
  if (value != 0 && value != 1) return E_INVALIDARG;
  g_memory_level = value;
  return S_OK;
}
// …and the page environment: 3 get_Settings, 27 AddScriptToExecuteOnDocumentCreated,
// 29 ExecuteScript, 34/35 WebMessageReceived, 44/45 NewWindowRequested, 55/56
// WebResourceRequested, 57 AddWebResourceRequestedFilter, 59/60 WindowCloseRequested,
// 75/76 DownloadStarting (ICoreWebView2_4), 123 AddWebResourceRequestedFilterWithRequestSourceKinds
// (ICoreWebView2_22).
const std::array<Fn, 128> kWebViewVtbl =
    vtable<2, 128>(fn(&query_webview), {{3, guarded<&webview_get_settings>()},
                                        {4, guarded<&webview_get_source>()},
                                        {5, guarded<&webview_navigate>()},
                                        {7, guarded<&webview_add_navigation_starting>()},
                                        {8, guarded<&webview_remove_navigation_starting>()},
                                        {9, guarded<&webview_add_event<kContentLoadingEvent>>()},
                                        {10, guarded<&webview_remove_event<kContentLoadingEvent>>()},
                                        {15, guarded<&webview_add_event<kNavigationCompletedEvent>>()},
                                        {16, guarded<&webview_remove_event<kNavigationCompletedEvent>>()},
                                        {119, guarded<&webview_get_memory_level>()},
                                        {120, guarded<&webview_put_memory_level>()},
                                        {126, guarded<&webview_add_event<kNotificationEvent>>()},
                                        {127, guarded<&webview_remove_event<kNotificationEvent>>()},
                                        {17, guarded<&webview_add_frame_navigation_starting>()},
                                        {25, guarded<&webview_add_event<kProcessFailedEvent>>()},
                                        {26, guarded<&webview_remove_event<kProcessFailedEvent>>()},
                                        {27, guarded<&webview_add_script>()},
                                        {29, guarded<&webview_execute_script>()},
                                        {34, guarded<&webview_add_event<kMessageEvent>>()},
                                        {35, guarded<&webview_remove_event<kMessageEvent>>()},
                                        {44, guarded<&webview_add_event<kNewWindowEvent>>()},
                                        {45, guarded<&webview_remove_event<kNewWindowEvent>>()},
                                        {55, guarded<&webview_add_event<kResourceEvent>>()},
                                        {56, guarded<&webview_remove_event<kResourceEvent>>()},
                                        {57, guarded<&webview_add_filter>()},
                                        {59, guarded<&webview_add_event<kCloseEvent>>()},
                                        {60, guarded<&webview_remove_event<kCloseEvent>>()},
                                        {75, guarded<&webview_add_event<kDownloadEvent>>()},
                                        {76, guarded<&webview_remove_event<kDownloadEvent>>()},
                                        {105, guarded<&webview_get_profile>()},
                                        {123, guarded<&webview_add_filter_with_source_kinds>()}});

// Controller: 4 put_IsVisible, 6 put_Bounds, 12 MoveFocus, 23 NotifyParentWindowPositionChanged,
// 24 Close, 25 get_CoreWebView2.
HRESULT STDMETHODCALLTYPE controller_put_visible(void*, BOOL visible) {
  record("put_is_visible " + std::to_string(visible));
  return S_OK;
}
HRESULT STDMETHODCALLTYPE controller_put_bounds(void*, RECT r) {
  record("put_bounds " + std::to_string(r.left) + " " + std::to_string(r.top) + " " +
         std::to_string(r.right) + " " + std::to_string(r.bottom));
  return S_OK;
}
HRESULT STDMETHODCALLTYPE controller_parent_moved(void*) {
  record("notify_parent_window_position_changed");
  return S_OK;
}
HRESULT STDMETHODCALLTYPE controller_move_focus(void*, int reason) {
  record("move_focus " + std::to_string(reason));
  return S_OK;
}
// Close lets go of every handler the web view holds; the parent window must still exist.
HRESULT STDMETHODCALLTYPE controller_close(void*) {
  record("controller_close");
  if (!IsWindow(g_parent)) fault("controller_closed_after_its_window");
  g_closed = true;
  stop_downloads();
  drop_held_scripts();
  if (g_navigation_handler) release(std::exchange(g_navigation_handler, nullptr));
  for (void*& handler : g_handlers)
    if (handler) release(std::exchange(handler, nullptr));
  return S_OK;
}
HRESULT STDMETHODCALLTYPE controller_get_webview(void*, void** webview) {
  *webview = hand_out(&g_webview);
  return S_OK;
}
// Controller 7: get_ZoomFactor (no input reaches the double, so it never changes).
HRESULT STDMETHODCALLTYPE controller_get_zoom_factor(void*, double* value) {
  if (value == nullptr) return E_POINTER;
  *value = 1.0;
  return S_OK;
}
// ICoreWebView2Controller4: 36 get_AllowExternalDrop, 37 put_AllowExternalDrop.
BOOL g_allow_external_drop = TRUE;
HRESULT STDMETHODCALLTYPE controller_get_allow_external_drop(void*, BOOL* value) {
  *value = g_allow_external_drop;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE controller_put_allow_external_drop(void*, BOOL value) {
  g_allow_external_drop = value;
  record("put_allow_external_drop " + std::to_string(value));
  return S_OK;
}
HRESULT STDMETHODCALLTYPE query_controller(void* self, REFIID riid, void** out) {
  const std::size_t level = offered(L"QUILLORY_WV2_DOUBLE_CONTROLLER", kControllerChain.size());
  bool ok = same(riid, kIUnknown);
  for (std::size_t i = 0; i < level && i < kControllerChain.size(); ++i)
    ok = ok || same(riid, kControllerChain[i]);
  if (!ok) {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  *out = self;
  object_add_ref(self);
  return S_OK;
}
bool closes_with_controller(void* self) {
  return self == &g_controller || self == &g_webview || self == &g_settings || self == &g_profile;
}
const std::array<Fn, 38> kControllerVtbl =
    vtable<1, 38>(fn(&query_controller), {{4, guarded<&controller_put_visible>()},
                                          {6, guarded<&controller_put_bounds>()},
                                          {7, guarded<&controller_get_zoom_factor>()},
                                          {12, guarded<&controller_move_focus>()},
                                          {23, guarded<&controller_parent_moved>()},
                                          {24, guarded<&controller_close>()},
                                          {25, guarded<&controller_get_webview>()},
                                          {36, guarded<&controller_get_allow_external_drop>()},
                                          {37, guarded<&controller_put_allow_external_drop>()}});

// Environment: 3 CreateCoreWebView2Controller, 4 CreateWebResourceResponse.
HRESULT STDMETHODCALLTYPE environment_create_controller(void*, HWND parent, void* handler) {
  record("create_controller parent_is_window=" + std::to_string(IsWindow(parent) ? 1 : 0));
  if (handler == nullptr) return E_POINTER;
  g_parent = parent;
  add_ref(handler);
  later([handler] {
    // …ControllerCompletedHandler::Invoke, slot 3; the handler takes a reference to keep it.
    if (!IsWindow(g_parent)) {
      call<HRESULT>(handler, 3, static_cast<HRESULT>(E_ABORT), static_cast<void*>(nullptr));
    } else {
      call<HRESULT>(handler, 3, static_cast<HRESULT>(S_OK), hand_out(&g_controller));
      release(&g_controller);
    }
    release(handler);
  });
  return S_OK;
}
// The completion hands over the environment object's IUnknown, which is not the
// ICoreWebView2Environment pointer: a program that skips QueryInterface calls this table.
Object g_environment_unknown{};
bool dies_with_browser(void* self) {
  return closes_with_controller(self) || self == &g_environment || self == &g_environment_unknown;
}
HRESULT STDMETHODCALLTYPE query_environment(void* self, REFIID riid, void** out) {
  if (out == nullptr) return E_POINTER;
  if (same(riid, kIUnknown)) {
    *out = hand_out(&g_environment_unknown);
    return S_OK;
  }
  if (same(riid, kEnvironment)) {
    *out = hand_out(&g_environment);
    return S_OK;
  }
  (void)self;
  *out = nullptr;
  return E_NOINTERFACE;
}
template <int Slot>
HRESULT STDMETHODCALLTYPE environment_without_query(void*) {
  fault("environment_used_without_query_interface slot " + std::to_string(Slot));
  return E_NOINTERFACE;
}
const std::array<Fn, 8> kEnvironmentUnknownVtbl = {fn(&query_environment),
                                                   fn(&object_add_ref),
                                                   fn(&object_release),
                                                   fn(&environment_without_query<3>),
                                                   fn(&environment_without_query<4>),
                                                   fn(&environment_without_query<5>),
                                                   fn(&environment_without_query<6>),
                                                   fn(&environment_without_query<7>)};
const std::array<Fn, 8> kEnvironmentVtbl = vtable<0, 8>(
    fn(&query_environment),
    {{3, guarded<&environment_create_controller>()}, {4, guarded<&environment_create_response>()}});

}  // namespace runtime_double
