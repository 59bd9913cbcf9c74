// A broken build for the runtime double's own test: the window moves focus into its web
// view from inside the runtime's report that the browser process is gone, where the real
// runtime has already lost the controller. The double must refuse that call.
#include "win32/backend.hpp"

// The linker's --wrap option gives these names, and they link as C names with C++ types: the
// caller and callee are both this program's C++. (GCC, which builds it, does not warn.)
#ifdef __clang__
#pragma clang diagnostic ignored "-Wreturn-type-c-linkage"
#endif
// NOLINTBEGIN(bugprone-reserved-identifier)
extern "C" void
__real__ZN5shell5win327recoverERNS0_12WindowRecordEP6HWND__N3wv232COREWEBVIEW2_PROCESS_FAILED_KINDE(
    shell::win32::WindowRecord&, HWND, wv2::COREWEBVIEW2_PROCESS_FAILED_KIND);

extern "C" void
__wrap__ZN5shell5win327recoverERNS0_12WindowRecordEP6HWND__N3wv232COREWEBVIEW2_PROCESS_FAILED_KINDE(
    shell::win32::WindowRecord& record, HWND window, wv2::COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
  if (kind == wv2::COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED && record.web_view)
    record.web_view->focus();
  __real__ZN5shell5win327recoverERNS0_12WindowRecordEP6HWND__N3wv232COREWEBVIEW2_PROCESS_FAILED_KINDE(
      record, window, kind);
}
// NOLINTEND(bugprone-reserved-identifier)
