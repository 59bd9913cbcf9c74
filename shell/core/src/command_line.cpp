#include "shell/backend/command_line.hpp"

namespace shell {
namespace {

std::string usage(std::string_view product, std::string_view program) {
  std::string text = "Usage: ";
  text += program;
  text += " [--version | --help]\n\n";
  text += "Opens the ";
  text += product;
  text += " window.\n\n";
  text += "  --version  print the version and exit\n";
  text += "  --help     print this help and exit\n";
  return text;
}

// Only what looks like an option is one: "-x", "--name", "--name=value". A lone "-" and
// everything after "--" are plain arguments.
bool is_option(std::string_view argument) {
  return argument.size() > 1 && argument.front() == '-';
}

}  // namespace

CommandLineAnswer read_command_line(const std::vector<std::string>& arguments, std::string_view product,
                                    std::string_view version, std::string_view program) {
  for (const std::string& argument : arguments) {
    if (argument == "--") break;
    if (!is_option(argument)) continue;
    if (argument == "--version") {
      return {CommandLineAnswer::Action::kPrint, std::string(product) + " " + std::string(version) + "\n", 0};
    }
    if (argument == "--help" || argument == "-h") {
      return {CommandLineAnswer::Action::kPrint, usage(product, program), 0};
    }
    // Shown as given, but only printable ASCII: the text is the user's, the terminal ours.
    std::string shown;
    for (const char c : argument) shown += (c >= 0x20 && c < 0x7f) ? c : '?';
    return {CommandLineAnswer::Action::kRefuse,
            std::string(program) + ": unknown option '" + shown + "'\n" + usage(product, program),
            kUsageExitCode};
  }
  return {};
}

}  // namespace shell
