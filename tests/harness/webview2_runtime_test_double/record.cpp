// Part of the WebView2 runtime test double; runtime_double.hpp says what it models.
#include "runtime_double.hpp"

namespace runtime_double {

// ---- record ----

std::wstring env(const wchar_t* name) {
  wchar_t buffer[4096];
  const DWORD n = GetEnvironmentVariableW(name, buffer, 4096);
  return n > 0 && n < 4096 ? std::wstring(buffer, n) : std::wstring();
}

void record(const std::string& line) {
  const std::wstring path = env(L"QUILLORY_WV2_DOUBLE_RECORD");
  if (path.empty()) return;
  FILE* f = _wfopen(path.c_str(), L"ab");
  if (f == nullptr) return;
  std::fwrite(line.data(), 1, line.size(), f);
  std::fputc('\n', f);
  std::fclose(f);
}

// Text as a record field: code units outside printable ASCII as \uXXXX.
std::string field(const wchar_t* text) {
  if (text == nullptr) return "(null)";
  std::string out;
  for (const wchar_t* p = text; *p; ++p) {
    if (*p >= 0x20 && *p < 0x7F) {
      out += static_cast<char>(*p);
    } else {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04X", static_cast<unsigned>(*p));
      out += esc;
    }
  }
  return out;
}

}  // namespace runtime_double
