#include <cstring>

#include "navigation_policy.hpp"

extern "C" bool __real__ZN8quillory21is_allowed_navigationERKN3url3UrlE(const url::Url& target);

// Every navigation decision loses a heap block, the later ones inside WebKit's decide-policy
// signal: LeakSanitizer's finding when the window is closed, which the toolkit's suppressions
// must not hide.
extern "C" bool __wrap__ZN8quillory21is_allowed_navigationERKN3url3UrlE(const url::Url& target) {
  static char* volatile lost = nullptr;
  lost = new char[64];
  std::memset(lost, 1, 64);
  lost = nullptr;
  return __real__ZN8quillory21is_allowed_navigationERKN3url3UrlE(target);
}
