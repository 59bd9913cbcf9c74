#include "base/check.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace base {

namespace {

std::atomic<FatalHandler> fatal_handler{nullptr};

// Set while this thread reports a failed check: a check that fails inside the fatal
// handler aborts at once instead of recursing.
thread_local bool reporting = false;

// Appends to a fixed buffer, cutting what does not fit: writing the line allocates nothing,
// so it works when memory is what ran out.
class Line {
 public:
  void append(std::string_view text) noexcept {
    for (const char c : text) {
      if (size_ == sizeof buffer_ - 1) return;  // room for the line break
      buffer_[size_++] = c == '\n' || c == '\r' ? ' ' : c;
    }
  }
  void append(int number) noexcept {
    char digits[12];
    const int n = std::snprintf(digits, sizeof digits, "%d", number);
    if (n > 0) append(std::string_view(digits, static_cast<std::size_t>(n)));
  }
  // One write of the whole line, so that lines from other threads do not interleave with it.
  void write() noexcept {
    buffer_[size_++] = '\n';
    // Nothing is left to do with stderr gone: the fatal path follows either way.
    (void)std::fwrite(buffer_, 1, size_, stderr);
    (void)std::fflush(stderr);
  }

 private:
  char buffer_[2048];
  std::size_t size_ = 0;
};

}  // namespace

FatalHandler set_fatal_handler(FatalHandler handler) noexcept {
  return fatal_handler.exchange(handler);
}

void check_failed(const char* condition, std::string_view message, const char* file, int line) noexcept {
  if (reporting) std::abort();
  reporting = true;
  Line text;
  text.append(file);
  text.append(":");
  text.append(line);
  text.append(": check failed: ");
  text.append(condition);
  text.append(": ");
  text.append(message);
  text.write();
  if (const FatalHandler handler = fatal_handler.load()) handler();
  std::abort();
}

}  // namespace base
