// What the probe hands the reader DLL's export in the window's process: the window and
// the file to write the report to. Copied there as plain bytes.
#pragma once

#include <windows.h>

namespace icon_probe {

inline constexpr char kReaderExport[] = "read_window_icons";

struct ReaderCall {
  HWND window;
  wchar_t out[MAX_PATH];
};

}  // namespace icon_probe
