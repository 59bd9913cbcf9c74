#include "app_context.hpp"
#include "base/check.hpp"

extern "C" quillory::AppContext __real__ZN8quillory17build_app_contextEv();

// A condition that must hold fails while the context is built, on the context's own thread.
extern "C" quillory::AppContext __wrap__ZN8quillory17build_app_contextEv() {
  const bool context_buildable = false;
  CHECK(context_buildable, "injected: the context can be built");
  return __real__ZN8quillory17build_app_contextEv();
}
