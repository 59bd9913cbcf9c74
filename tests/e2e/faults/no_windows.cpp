#include "app_context.hpp"

extern "C" quillory::AppContext __real__ZN8quillory17build_app_contextEv();

extern "C" quillory::AppContext __wrap__ZN8quillory17build_app_contextEv() {
  quillory::AppContext context = __real__ZN8quillory17build_app_contextEv();
  context.config.app.windows.clear();
  return context;
}
