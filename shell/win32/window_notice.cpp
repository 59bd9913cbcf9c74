// Notices of the client's own (a download it stopped, and why): a balloon of the window's
// icon in the notification area (Shell_NotifyIconW with NIF_INFO, shell32, which the program
// links), the counterpart of the Linux client's own notifications. The icon is added with the
// first notice and goes with the window; each notice replaces the last. The notice goes to the
// standard error stream too, which is all there is where no notification area answers.
#include "win32/backend.hpp"
// After windows.h, which it needs.
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>

#include "win32/support/utf16.hpp"

namespace shell::win32 {
namespace {

constexpr UINT kNoticeIcon = 1;

// `text` in the fixed field, shortened to fit without splitting a surrogate pair.
template <std::size_t N>
void put_text(wchar_t (&field)[N], const std::wstring& text) {
  std::size_t length = std::min(text.size(), N - 1);
  if (length < text.size() && length > 0 && text[length - 1] >= 0xD800 && text[length - 1] <= 0xDBFF)
    --length;
  std::wmemcpy(field, text.data(), length);
  field[length] = L'\0';
}

}  // namespace

void tell_user(WindowRecord& record, HWND window, const std::string& title, const std::string& body) {
  (void)std::fprintf(stderr, "Quillory: %s: %s\n", title.c_str(), body.c_str());
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = window;
  data.uID = kNoticeIcon;
  data.uFlags = NIF_ICON | NIF_TIP | NIF_INFO;
  data.hIcon = record.icon ? record.icon.get() : LoadIconW(nullptr, IDI_APPLICATION);
  put_text(data.szTip, to_utf16(record.settings.title).value_or(L"Quillory"));
  put_text(data.szInfoTitle, to_utf16(title).value_or(L""));
  put_text(data.szInfo, to_utf16(body).value_or(L""));
  data.dwInfoFlags = NIIF_WARNING;
  if (record.notice_icon && Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE) return;
  record.notice_icon = Shell_NotifyIconW(NIM_ADD, &data) != FALSE;
}

void remove_notice_icon(WindowRecord& record, HWND window) noexcept {
  if (!record.notice_icon) return;
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = window;
  data.uID = kNoticeIcon;
  (void)Shell_NotifyIconW(NIM_DELETE, &data);
  record.notice_icon = false;
}

}  // namespace shell::win32
