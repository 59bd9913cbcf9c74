#include <stdexcept>

#include "app_context.hpp"

// Not a fatal error: an ordinary exception escapes the context thread's work.
extern "C" quillory::AppContext __wrap__ZN8quillory17build_app_contextEv() {
  throw std::runtime_error("injected exception while the context is built");
}
