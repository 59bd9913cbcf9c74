// Writes the compiled-in default window icon as hex, 64 characters a line, so that a test can
// compare it with the 32 x 32 icon image. Text, because a Windows console stream would
// rewrite binary bytes.
#include <cstddef>
#include <cstdio>

#include "default_window_icon.hpp"

int main() {
  const auto& icon = quillory::icons::DEFAULT_WINDOW_ICON;
  for (std::size_t i = 0; i < icon.size(); ++i) {
    std::printf("%02x%s", icon[i], (i % 32 == 31) ? "\n" : "");
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
