// The system's own words for an error code, with the code, for messages and reports.
#pragma once

#include <windows.h>

#include <string>

namespace shell::win32 {

// "text (os error N)", in the system's words.
std::string os_error_text(DWORD code);
// "text (HRESULT 0x8007…)".
std::string hresult_text(HRESULT hr);

}  // namespace shell::win32
