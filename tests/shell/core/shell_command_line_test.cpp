#include <gtest/gtest.h>

#include "shell/backend/command_line.hpp"

namespace {

using Action = shell::CommandLineAnswer::Action;

shell::CommandLineAnswer read(std::vector<std::string> arguments) {
  return shell::read_command_line(arguments, "Quillory", "1.0.1", "quillory");
}

TEST(CommandLine, VersionAndHelpAreAnsweredUnknownOptionsRefusedTheRestLeftAlone) {
  const struct {
    std::vector<std::string> arguments;
    Action action;
    int exit_code;
  } cases[] = {
      {{}, Action::kRun, 0},
      {{"--version"}, Action::kPrint, 0},
      {{"--help"}, Action::kPrint, 0},
      {{"-h"}, Action::kPrint, 0},
      {{"https://www.quillory.app/x"}, Action::kRun, 0},
      {{"-"}, Action::kRun, 0},
      {{"--", "--version"}, Action::kRun, 0},
      {{"file", "--version"}, Action::kPrint, 0},
      {{"--verbose"}, Action::kRefuse, 2},
      {{"--version=2"}, Action::kRefuse, 2},
      {{"-v"}, Action::kRefuse, 2},
      {{"--bogus", "--version"}, Action::kRefuse, 2},
      {{"--version", "--bogus"}, Action::kPrint, 0},
  };
  for (const auto& c : cases) {
    const auto answer = read(c.arguments);
    std::string shown;
    for (const auto& a : c.arguments) shown += a + " ";
    EXPECT_EQ(answer.action, c.action) << shown;
    EXPECT_EQ(answer.exit_code, c.exit_code) << shown;
  }
}

TEST(CommandLine, Texts) {
  EXPECT_EQ(read({"--version"}).text, "Quillory 1.0.1\n");
  const std::string help = read({"--help"}).text;
  EXPECT_EQ(help.rfind("Usage: quillory [--version | --help]\n", 0), 0u) << help;
  const std::string refused = read({"--nope"}).text;
  EXPECT_EQ(refused, "quillory: unknown option '--nope'\n" + help);
}

TEST(CommandLine, AnUnknownOptionIsShownWithoutControlCharacters) {
  const auto answer = read({std::string("--\x1b]0;x\x07\xc3\xa9")});
  EXPECT_EQ(answer.action, Action::kRefuse);
  // ESC, BEL and the two bytes of a UTF-8 letter each show as a question mark.
  const std::string first_line = answer.text.substr(0, answer.text.find('\n'));
  EXPECT_EQ(first_line, "quillory: unknown option '--" + std::string("?]0;x") + std::string(3, '?') + "'");
}

}  // namespace
