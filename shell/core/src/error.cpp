#include "shell/error.hpp"

#include <cstdio>
#include <cstdlib>

namespace shell {

std::string_view describe(PlatformError::Kind kind) {
  switch (kind) {
    case PlatformError::Kind::kInit:
      return "the event loop cannot be set up";
    case PlatformError::Kind::kWindow:
      return "the window cannot be created";
    case PlatformError::Kind::kWebView:
      return "the web view cannot be created";
    case PlatformError::Kind::kDataFolder:
      return "the web view data folder cannot be prepared";
    case PlatformError::Kind::kLabel:
      return "the window label is not usable";
    case PlatformError::Kind::kRuntime:
      return "the web-view runtime is not usable";
  }
  return "unknown platform error";
}

std::string PlatformError::describe() const {
  // The runtime-missing text is shown to users as it is.
  if (kind == Kind::kRuntime && !message.empty()) return message;
  std::string text(shell::describe(kind));
  if (!message.empty()) {
    text += ": ";
    text += message;
  }
  return text;
}

void fatal(std::string message) {
  throw FatalError(std::move(message));
}

void report(std::string_view line) noexcept {
  // Without a standard error stream (started from the desktop) the text is simply lost, so
  // the results go unchecked.
  (void)std::fwrite(line.data(), 1, line.size(), stderr);
  (void)std::fputc('\n', stderr);
  (void)std::fflush(stderr);
}

[[noreturn]] void out_of_memory(std::string_view where) noexcept {
  constexpr std::string_view kText = "out of memory ";
  (void)std::fwrite(kText.data(), 1, kText.size(), stderr);
  (void)std::fwrite(where.data(), 1, where.size(), stderr);
  (void)std::fputc('\n', stderr);
  (void)std::fflush(stderr);
  std::_Exit(kFatalExitCode);
}

}  // namespace shell
