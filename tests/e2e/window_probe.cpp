// Looks at the top-level windows of a given title from inside Windows (or Wine), as the
// tests need: how many there are, their client size, and the size one keeps when asked to
// shrink to 100 x 100. Prints one JSON line.
//
//   window-probe TITLE [SECONDS]
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Search {
  std::wstring title;
  std::vector<HWND> found;
};

BOOL CALLBACK collect(HWND window, LPARAM data) {
  auto& search = *reinterpret_cast<Search*>(data);
  if (!IsWindowVisible(window) || GetWindow(window, GW_OWNER) != nullptr) return TRUE;
  wchar_t text[256] = {};
  GetWindowTextW(window, text, 256);
  if (search.title == text) search.found.push_back(window);
  return TRUE;
}

SIZE client_size(HWND window) {
  RECT rect{};
  GetClientRect(window, &rect);
  return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: window-probe TITLE [SECONDS]\n", stderr);
    return 2;
  }
  Search search;
  const std::string title = argv[1];
  search.title.assign(title.begin(), title.end());
  const int seconds = argc > 2 ? std::atoi(argv[2]) : 20;
  for (int i = 0; i < seconds * 10 && search.found.empty(); ++i) {
    EnumWindows(&collect, reinterpret_cast<LPARAM>(&search));
    if (search.found.empty()) Sleep(100);
  }
  if (search.found.empty()) {
    std::printf("{\"windows\": 0}\n");
    return 1;
  }
  Sleep(500);  // let the window settle after it was shown
  search.found.clear();
  EnumWindows(&collect, reinterpret_cast<LPARAM>(&search));
  HWND window = search.found.front();
  const SIZE before = client_size(window);
  SetWindowPos(window, nullptr, 0, 0, 100, 100, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  const SIZE shrunk = client_size(window);
  std::printf("{\"windows\": %zu, \"client\": [%ld, %ld], \"shrunk\": [%ld, %ld]}\n", search.found.size(),
              before.cx, before.cy, shrunk.cx, shrunk.cy);
  return 0;
}
