// What the program's own options ask for, on a backend that reads them. `--version` and
// `--help` are answered before anything else starts (no display, no window); an unknown
// option is refused with the usage; every other argument is left alone, as it always was.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace shell {

// Exit code of a refused command line, as option parsers conventionally use.
inline constexpr int kUsageExitCode = 2;

struct CommandLineAnswer {
  enum class Action { kRun, kPrint, kRefuse };
  Action action = Action::kRun;
  // For kPrint the text for standard output, for kRefuse the text for standard error;
  // both end with a newline.
  std::string text;
  int exit_code = 0;
};

// `arguments` excludes the program's own name. `program` names it in the usage.
CommandLineAnswer read_command_line(const std::vector<std::string>& arguments, std::string_view product,
                                    std::string_view version, std::string_view program);

}  // namespace shell
