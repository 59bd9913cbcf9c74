// Entry point: puts the application together and hands the main thread to the event loop.
#include <utility>

#include "setup.hpp"
#include "shell/app.hpp"
#include "start.hpp"

namespace {

[[noreturn]] void start(shell::CommandLine command_line) {
  auto builder = shell::Builder{}.setup(&quillory::setup_main_window).command_line(std::move(command_line));
  auto app = std::move(builder).build(quillory::build_app_context_on_its_thread());
  if (!app) shell::fatal("error while running Quillory: " + app.error().describe());
  shell::run(std::move(*app));
}

}  // namespace

int main(int argc, char** argv) {
  shell::run_main(&start, shell::CommandLine::from_main(argc, argv));
}
