// Loaded into a program's process by window-icon-probe: reads the window's icons from
// inside the process that owns them. Its export runs on a thread the probe starts;
// DllMain does nothing, so loading it changes nothing in the program.
#include <windows.h>

#include "icon_report.hpp"
#include "reader_call.hpp"

// Returns 0 when the report was written.
extern "C" __declspec(dllexport) DWORD WINAPI read_window_icons(void* argument) {
  const auto* call = static_cast<const icon_probe::ReaderCall*>(argument);
  if (call == nullptr || !IsWindow(call->window)) return 1;
  return icon_probe::write_file(call->out, icon_probe::icon_report(call->window)) ? 0 : 2;
}
