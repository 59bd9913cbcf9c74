// What the program's entry point and the field test both do before the window exists.
#pragma once

#include "app_context.hpp"
#include "shell/context.hpp"

namespace quillory {

// The application context, built on a thread of its own with the 8 MiB stack the build
// needs (the main thread keeps the executable's 1 MiB). When the thread cannot be made or
// the build fails there, the program ends with the fatal exit code after the message.
// `build` is what runs on that thread; the program always runs build_app_context, a test
// may wrap it to look at the thread it runs on.
shell::AppContext build_app_context_on_its_thread(shell::AppContext (*build)() = &build_app_context);

}  // namespace quillory
