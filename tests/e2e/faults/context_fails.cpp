#include "app_context.hpp"
#include "shell/error.hpp"

extern "C" quillory::AppContext __wrap__ZN8quillory17build_app_contextEv() {
  shell::fatal("injected failure while the context is built");
}
