#include "navigation_policy.hpp"
#include "shell/error.hpp"

extern "C" bool __wrap__ZN8quillory17allows_navigationERKN3url3UrlE(const url::Url& target) {
  shell::fatal("injected failure while deciding a navigation to " + target.href());
}
