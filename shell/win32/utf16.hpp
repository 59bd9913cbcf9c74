// UTF-8 and UTF-16 for the Windows web view. A conversion of ill-formed text fails
// rather than guessing.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace shell::win32 {

std::optional<std::wstring> to_utf16(std::string_view utf8);
std::optional<std::string> to_utf8(std::wstring_view utf16);
// For text that is known to be well-formed (titles, addresses the program made): no check.
std::wstring widen(std::string_view utf8);
// "text (os error N)", in the system's words.
std::string os_error_text(DWORD code);
// "text (HRESULT 0x8007…)".
std::string hresult_text(HRESULT hr);

}  // namespace shell::win32
