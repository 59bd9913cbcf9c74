// The program's own options, answered before GTK starts: `--version` and `--help` need no
// display and open no window.
#include "shell/backend/command_line.hpp"

#include <cstdio>
#include <cstdlib>

#include "program_options.hpp"

namespace shell::gtk {
namespace {

std::string program_name(const std::string& argv0) {
  const auto slash = argv0.rfind('/');
  std::string name = slash == std::string::npos ? argv0 : argv0.substr(slash + 1);
  return name.empty() ? std::string("quillory") : name;
}

}  // namespace

void answer_command_line(const CommandLine& line, const Config& config) {
  const CommandLineAnswer answer =
      read_command_line(line.arguments, config.product_name, config.version, program_name(line.program));
  if (answer.action == CommandLineAnswer::Action::kRun) return;
  std::FILE* stream = answer.action == CommandLineAnswer::Action::kPrint ? stdout : stderr;
  const bool written = std::fputs(answer.text.c_str(), stream) >= 0 && std::fflush(stream) == 0;
  if (!written && stream == stdout) {
    // A version nobody could read is no success.
    (void)std::fputs("Quillory: cannot write to standard output\n", stderr);
    std::exit(kUsageExitCode);
  }
  std::exit(answer.exit_code);
}

}  // namespace shell::gtk
