#include <new>

#include "navigation_policy.hpp"

// Memory runs out inside an event: the first navigation decision.
extern "C" bool __wrap__ZN8quillory17allows_navigationERKN3url3UrlE(const url::Url&) {
  throw std::bad_alloc();
}
