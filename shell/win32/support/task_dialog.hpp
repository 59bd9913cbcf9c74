// The task dialog function of common controls 6, which only the manifest's copy of
// comctl32 has.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include "win32/support/system_library.hpp"

namespace shell::win32 {

using TaskDialogIndirectFn = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);

// The program imports comctl32, so the copy the manifest selected (from the side-by-side
// store, not the system folder) is already loaded: that one. Else only the system folder's
// copy, which has no task dialogs before common controls 6: nullptr then.
inline TaskDialogIndirectFn task_dialog_function() noexcept {
  HMODULE comctl = GetModuleHandleW(L"comctl32.dll");
  if (comctl == nullptr) comctl = system_library(L"comctl32.dll");
  return module_function<TaskDialogIndirectFn>(comctl, "TaskDialogIndirect");
}

}  // namespace shell::win32
