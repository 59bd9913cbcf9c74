// The program's own options on the command line, answered before the toolkit starts.
#pragma once

#include "shell/app.hpp"
#include "shell/context.hpp"

namespace shell::gtk {

// command_line.cpp: --version and --help answered (and unknown options refused) before the
// toolkit starts; the process ends there. Any other command line returns.
void answer_command_line(const CommandLine& line, const Config& config);

}  // namespace shell::gtk
