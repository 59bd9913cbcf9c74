// UTF-8 and UTF-16 for the Windows backend. A conversion of ill-formed text fails
// rather than guessing.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace shell::win32 {

std::optional<std::wstring> to_utf16(std::string_view utf8);
std::optional<std::string> to_utf8(std::wstring_view utf16);

}  // namespace shell::win32
