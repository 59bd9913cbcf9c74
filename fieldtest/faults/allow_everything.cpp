// A broken build for the field test's own tests: the navigation policy allows everything.
#include "navigation_policy.hpp"

// The linker's --wrap option gives the name.
// NOLINTNEXTLINE(bugprone-reserved-identifier)
extern "C" bool __wrap__ZN8quillory17allows_navigationERKN3url3UrlE(const url::Url&) noexcept {
  return true;
}
