#include "navigation_policy.hpp"
#include "shell/error.hpp"

extern "C" bool __real__ZN8quillory17allows_navigationERKN3url3UrlE(const url::Url& target);

// The start address is decided as usual; every later decision raises, so a fatal error can be
// provoked inside an event that comes after the window is up (a bridge request's origin check).
extern "C" bool __wrap__ZN8quillory17allows_navigationERKN3url3UrlE(const url::Url& target) {
  static int decisions = 0;
  if (++decisions == 1) return __real__ZN8quillory17allows_navigationERKN3url3UrlE(target);
  shell::fatal("injected failure while deciding a later navigation to " + target.href());
}
