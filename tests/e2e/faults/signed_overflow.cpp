#include <climits>

#include "navigation_policy.hpp"

extern "C" bool __real__ZN8quillory17allows_navigationERKN3url3UrlE(const url::Url& target);

// A signed overflow inside a navigation decision: UndefinedBehaviorSanitizer's finding.
extern "C" bool __wrap__ZN8quillory17allows_navigationERKN3url3UrlE(const url::Url& target) {
  volatile int count = INT_MAX;
  count = count + 1;
  return __real__ZN8quillory17allows_navigationERKN3url3UrlE(target);
}
