#include "start.hpp"

#include <cstdlib>
#include <utility>

#include "shell/app.hpp"
#include "shell/error.hpp"
#include "shell/thread.hpp"

namespace quillory {

namespace {
constexpr shell::ThreadOptions kContextThread{"create-app-ctx", std::size_t{8} << 20};
}  // namespace

shell::AppContext build_app_context_on_its_thread(shell::AppContext (*build)()) {
  auto context = shell::run_on_thread(kContextThread, build);
  if (!context) shell::fatal("unable to create thread with 8MiB stack: " + context.error());
  if (!context->has_value()) {
    // The thread has reported its own error; nothing else is cleaned up.
    shell::report("the generated application context failed during creation");
    std::_Exit(shell::kFatalExitCode);
  }
  return std::move(**context);
}

}  // namespace quillory
