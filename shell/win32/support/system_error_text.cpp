#include "win32/support/system_error_text.hpp"

#include <cstdio>

#include "win32/support/utf16.hpp"

namespace shell::win32 {

namespace {

// The system's own text for an error code, in the user's language (else the system's
// fallbacks), without the trailing line break and full stop.
std::string system_message(DWORD code) {
  const auto format = [code](DWORD language, wchar_t** buffer) {
    return FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        code, language, reinterpret_cast<LPWSTR>(buffer), 0, nullptr);
  };
  wchar_t* buffer = nullptr;
  DWORD n = format(GetUserDefaultUILanguage(), &buffer);
  if (n == 0) {
    LocalFree(buffer);
    buffer = nullptr;
    n = format(0, &buffer);  // no text in that language: the system's order of fallbacks
  }
  std::string text;
  if (n > 0 && buffer != nullptr) {
    std::wstring_view w(buffer, n);
    while (!w.empty() && (w.back() == L'\n' || w.back() == L'\r' || w.back() == L' ' || w.back() == L'.'))
      w.remove_suffix(1);
    text = to_utf8(w).value_or(std::string());
  }
  LocalFree(buffer);
  return text;
}

}  // namespace

std::string os_error_text(DWORD code) {
  std::string text = system_message(code);
  if (text.empty()) text = "system error";
  return text + " (os error " + std::to_string(code) + ")";
}

std::string hresult_text(HRESULT hr) {
  char hex[16];
  // Ten characters always fit.
  (void)std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(hr));
  std::string text = system_message(static_cast<DWORD>(hr));
  return (text.empty() ? std::string("error") : text) + " (HRESULT " + hex + ")";
}

}  // namespace shell::win32
