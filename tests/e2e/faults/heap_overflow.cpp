#include <cstddef>
#include <memory>

#include "navigation_policy.hpp"

extern "C" bool __real__ZN8quillory17allows_navigationERKN3url3UrlE(const url::Url& target);

// A read one byte past a heap block inside a navigation decision: AddressSanitizer's finding.
extern "C" bool __wrap__ZN8quillory17allows_navigationERKN3url3UrlE(const url::Url& target) {
  auto block = std::make_unique<char[]>(16);
  volatile std::size_t past_the_end = 16;
  volatile char byte = block[past_the_end];
  (void)byte;
  return __real__ZN8quillory17allows_navigationERKN3url3UrlE(target);
}
