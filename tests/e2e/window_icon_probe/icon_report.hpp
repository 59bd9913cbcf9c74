// What a window's icons are, as the tests read them: whether WM_GETICON gives a small and a
// large icon, and the small icon's colour bitmap as 32-bpp top-down BGRA bytes from
// GetIconInfo + GetDIBits. Run by the reader DLL inside the window's own process.
//
// Report lines (UTF-8 text):
//   small <handle, hex>            0 when there is no small icon
//   big <handle, hex>              0 when there is no large icon
//   (small|big)_error <error>      WM_GETICON did not reach the window (timeout or failure)
//   small_info <error>             GetIconInfo failed with this last-error code, or:
//   small_bitmap <w> <h> <bpp>     the colour bitmap's size and depth (0 0 0 if none)
//   small_bgra <hex>               its pixels, rows top to bottom
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace icon_probe {

inline std::string hex(const void* data, std::size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    const auto byte = static_cast<const unsigned char*>(data)[i];
    out += digits[byte >> 4];
    out += digits[byte & 15];
  }
  return out;
}

inline std::string handle_text(const void* handle) {
  char text[32];
  std::snprintf(text, sizeof text, "%llx",
                static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(handle)));
  return text;
}

// WM_GETICON's answer as a report line ("small 1a2b"), or the reason it has none.
inline HICON window_icon(HWND window, WPARAM which, const char* name, std::string& report) {
  DWORD_PTR result = 0;
  SetLastError(ERROR_SUCCESS);
  if (!SendMessageTimeoutW(window, WM_GETICON, which, 0, SMTO_ABORTIFHUNG, 10000, &result)) {
    report += std::string(name) + "_error " + std::to_string(GetLastError()) + "\n";
    return nullptr;
  }
  const auto icon = reinterpret_cast<HICON>(result);
  report += std::string(name) + " " + handle_text(icon) + "\n";
  return icon;
}

inline std::string icon_report(HWND window) {
  std::string report;
  const HICON small_icon = window_icon(window, ICON_SMALL, "small", report);
  window_icon(window, ICON_BIG, "big", report);
  if (small_icon == nullptr) return report;

  ICONINFO info{};
  if (!GetIconInfo(small_icon, &info)) return report + "small_info " + std::to_string(GetLastError()) + "\n";
  BITMAP bitmap{};
  if (info.hbmColor == nullptr || GetObjectW(info.hbmColor, sizeof bitmap, &bitmap) != sizeof bitmap) {
    report += "small_bitmap 0 0 0\n";
  } else {
    report += "small_bitmap " + std::to_string(bitmap.bmWidth) + " " + std::to_string(bitmap.bmHeight) + " " +
              std::to_string(bitmap.bmBitsPixel) + "\n";
    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof format.bmiHeader;
    format.bmiHeader.biWidth = bitmap.bmWidth;
    format.bmiHeader.biHeight = -bitmap.bmHeight;  // rows top to bottom
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;
    std::vector<unsigned char> pixels(static_cast<std::size_t>(bitmap.bmWidth) * bitmap.bmHeight * 4);
    HDC screen = GetDC(nullptr);
    const int rows = GetDIBits(screen, info.hbmColor, 0, static_cast<UINT>(bitmap.bmHeight), pixels.data(),
                               &format, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    if (rows == bitmap.bmHeight) report += "small_bgra " + hex(pixels.data(), pixels.size()) + "\n";
  }
  if (info.hbmColor != nullptr) DeleteObject(info.hbmColor);
  if (info.hbmMask != nullptr) DeleteObject(info.hbmMask);
  return report;
}

inline bool write_file(const wchar_t* path, const std::string& text) {
  HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
                  written == text.size();
  CloseHandle(file);
  return ok;
}

}  // namespace icon_probe
