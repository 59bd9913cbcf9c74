// Part of the WebView2 runtime test double; runtime_double.hpp says what it models.
#include "runtime_double.hpp"

namespace runtime_double {

// ---- reading the options the program passed ----

void record_string(void* o, int slot, const char* name) {
  LPWSTR value = nullptr;
  const HRESULT hr = call<HRESULT>(o, slot, &value);
  record(std::string("option ") + name + " " + (SUCCEEDED(hr) ? field(value) : "(failed)"));
  CoTaskMemFree(value);  // the program must hand out CoTaskMemAlloc memory
}
template <class T>
void record_value(void* o, int slot, const char* name) {
  T value{};
  const HRESULT hr = call<HRESULT>(o, slot, &value);
  record(std::string("option ") + name + " " + (SUCCEEDED(hr) ? std::to_string(value) : "(failed)"));
}

void record_options(IUnknown* options) {
  if (options == nullptr) {
    record("options (null)");
    return;
  }
  void* o[8] = {};
  for (int i = 0; i < 8; ++i) {
    if (call<HRESULT>(options, 0, &kOptions[static_cast<std::size_t>(i)], &o[i]) != S_OK) {
      record("options_interface_missing " + std::to_string(i + 1));
      o[i] = nullptr;
    }
  }
  if (o[0]) {
    record_string(o[0], 3, "AdditionalBrowserArguments");
    record_string(o[0], 5, "Language");
    record_string(o[0], 7, "TargetCompatibleBrowserVersion");
    record_value<BOOL>(o[0], 9, "AllowSingleSignOnUsingOSPrimaryAccount");
  }
  if (o[1]) record_value<BOOL>(o[1], 3, "ExclusiveUserDataFolderAccess");
  if (o[2]) record_value<BOOL>(o[2], 3, "IsCustomCrashReportingEnabled");
  if (o[3]) {
    UINT32 count = 99;
    void** registrations = nullptr;
    const HRESULT hr = call<HRESULT>(o[3], 3, &count, &registrations);
    record("option CustomSchemeRegistrations " +
           (SUCCEEDED(hr) ? std::to_string(count) : std::string("(failed)")));
    CoTaskMemFree(registrations);
  }
  if (o[4]) record_value<BOOL>(o[4], 3, "EnableTrackingPrevention");
  if (o[5]) record_value<BOOL>(o[5], 3, "AreBrowserExtensionsEnabled");
  if (o[6]) {
    record_value<int>(o[6], 3, "ChannelSearchKind");
    record_value<int>(o[6], 5, "ReleaseChannels");
  }
  if (o[7]) record_value<int>(o[7], 3, "ScrollBarStyle");
  for (void* p : o)
    if (p) release(p);
}

std::wstring module_path() {
  HMODULE self = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&record_options), &self);
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(self, path, MAX_PATH);
  return path;
}

// The final count, when the process ends: every object still referenced is a leak.
void check_references() {
  if (tracked().empty()) return;
  fault("checked " + std::to_string(tracked().size()));
  for (Object* o : tracked())
    if (o->refs != 0) fault(std::string("leak ") + o->name + " refs=" + std::to_string(o->refs));
}

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_DETACH) check_references();
  return TRUE;
}

extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE
    CreateWebViewEnvironmentWithOptionsInternal(bool check_running_instance, int runtime_type,
                                                PCWSTR user_data_folder, IUnknown* options, void* handler) {
  record("entry module=" + field(module_path().c_str()) +
         " check_running_instance=" + std::to_string(check_running_instance ? 1 : 0) +
         " runtime_type=" + std::to_string(runtime_type) + " user_data_folder=" + field(user_data_folder));
  // The runtime's objects live in a single-threaded apartment: the loader refuses a thread
  // without COM (CO_E_NOTINITIALIZED) or in the multithreaded one (RPC_E_CHANGED_MODE).
  APTTYPE apartment{};
  APTTYPEQUALIFIER qualifier{};
  const HRESULT apartment_hr = CoGetApartmentType(&apartment, &qualifier);
  if (FAILED(apartment_hr) || (apartment != APTTYPE_STA && apartment != APTTYPE_MAINSTA)) {
    const HRESULT refusal = FAILED(apartment_hr) ? CO_E_NOTINITIALIZED : RPC_E_CHANGED_MODE;
    record("entry_refused " + hr_text(refusal));
    return refusal;
  }
  if (g_ui_thread == 0) {
    g_ui_thread = GetCurrentThreadId();
    g_queue = make_queue_window();
    track(&(g_environment = {kEnvironmentVtbl.data(), 0}), "ICoreWebView2Environment");
    track(&(g_environment_unknown = {kEnvironmentUnknownVtbl.data(), 0}), "IUnknown (environment)");
    track(&(g_controller = {kControllerVtbl.data(), 0}), "ICoreWebView2Controller");
    track(&(g_webview = {kWebViewVtbl.data(), 0}), "ICoreWebView2");
    track(&(g_profile = {kProfileVtbl.data(), 0}), "ICoreWebView2Profile");
    track(&(g_settings = {kSettingsVtbl.data(), 0}), "ICoreWebView2Settings");
  } else if (GetCurrentThreadId() != g_ui_thread) {
    fault("wrong_thread CreateWebViewEnvironmentWithOptionsInternal");
    return RPC_E_WRONG_THREAD;
  }
  // A new environment after the browser process exit: the program must have let go of
  // every object of the dead one; then they serve the new web view.
  const bool restart = g_browser_exited;
  if (restart) {
    for (Object* o :
         {&g_environment, &g_environment_unknown, &g_controller, &g_webview, &g_profile, &g_settings})
      if (o->refs != 0)
        fault(std::string("dead_object_held ") + o->name + " refs=" + std::to_string(o->refs));
    g_browser_exited = false;
    g_closed = false;
    g_script_state.clear();
    g_document = L"about:blank";
    record("browser_process_started");
  }
  record_options(options);
  if (handler == nullptr) return E_POINTER;

  // A library loaded by bare name from inside the process, as a runtime's client DLL or a
  // system DLL may do: the process's DLL search path decides where it comes from.
  if (const std::wstring name = env(L"QUILLORY_WV2_DOUBLE_LOAD_BY_NAME"); !name.empty()) {
    const HMODULE loaded = LoadLibraryW(name.c_str());
    wchar_t path[MAX_PATH] = L"";
    if (loaded != nullptr) GetModuleFileNameW(loaded, path, MAX_PATH);
    record("load_by_name " + field(name.c_str()) + " " + (loaded ? field(path) : std::string("(failed)")));
  }

  // Where a runtime keeps its profile: the folder it was given.
  if (user_data_folder != nullptr && *user_data_folder != L'\0') {
    const std::wstring profile = std::wstring(user_data_folder) + L"\\EBWebView";
    SHCreateDirectoryExW(nullptr, profile.c_str(), nullptr);
    if (FILE* f = _wfopen((profile + L"\\Local State").c_str(), L"wb")) {
      std::fputs("{}", f);
      std::fclose(f);
    }
  }

  HRESULT result = S_OK;
  const std::wstring fail = env(L"QUILLORY_WV2_DOUBLE_FAIL");
  if (!fail.empty()) result = static_cast<HRESULT>(std::wcstoul(fail.c_str(), nullptr, 16));
  const std::wstring fail_again = env(L"QUILLORY_WV2_DOUBLE_FAIL_AGAIN");
  if (restart && !fail_again.empty())
    result = static_cast<HRESULT>(std::wcstoul(fail_again.c_str(), nullptr, 16));
  if (!env(L"QUILLORY_WV2_DOUBLE_QUIT").empty()) {
    // The quit message comes first; the runtime has not finished when the loop stops.
    PostQuitMessage(3);
    return S_OK;
  }
  // The runtime reads the options while it starts: it holds them until the completion.
  if (options) options->AddRef();
  add_ref(handler);
  later([handler, options, result] {
    record("environment_completed " + std::to_string(result));
    // …EnvironmentCompletedHandler::Invoke, slot 3.
    call<HRESULT>(handler, 3, result, SUCCEEDED(result) ? hand_out(&g_environment_unknown) : nullptr);
    if (SUCCEEDED(result)) release(&g_environment_unknown);
    release(handler);
    if (options) options->Release();
  });
  return S_OK;
}

extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE DllCanUnloadNow() {
  return S_FALSE;
}

// What this double cannot model, for a program that checks behaviour end to end (the field
// test): space-separated names. A real runtime has no such export. With
// QUILLORY_WV2_DOUBLE_HIDE_LIMITS set it answers nothing, as if it could model everything
// (the field test's own tests make a scenario wait for a page that never reports).
extern "C" __declspec(dllexport) const char* QuilloryRuntimeTestDoubleLimits() {
  if (!env(L"QUILLORY_WV2_DOUBLE_HIDE_LIMITS").empty()) return nullptr;
  return "page-script document-requests event-handler-lists input taskbar";
}

}  // namespace runtime_double
