// Part of the WebView2 runtime test double; runtime_double.hpp says what it models.
#include "runtime_double.hpp"

namespace runtime_double {

// ---- record ----

std::wstring env(const wchar_t* name) {
  wchar_t buffer[4096];
  const DWORD n = GetEnvironmentVariableW(name, buffer, 4096);
  return n > 0 && n < 4096 ? std::wstring(buffer, n) : std::wstring();
}

// The one writer of the record and of its faults: a whole line at a time, appended.
void append_line(const wchar_t* suffix, const std::string& line) {
  const std::wstring path = env(L"QUILLORY_WV2_DOUBLE_RECORD");
  if (path.empty()) return;
  FILE* f = _wfopen((path + suffix).c_str(), L"ab");
  if (f == nullptr) return;
  const std::string whole = line + "\n";
  std::fwrite(whole.data(), 1, whole.size(), f);
  std::fclose(f);
}

void record(const std::string& line) {
  append_line(L"", line);
}

void fault(const std::string& line) {
  append_line(L".com", line);
}

// Milliseconds since the double was loaded, on the monotonic clock.
const ULONGLONG g_loaded_at = GetTickCount64();
std::string now_ms() {
  return std::to_string(GetTickCount64() - g_loaded_at);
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
