// The system's random generator: BCryptGenRandom when bcrypt.dll offers it (looked up at
// run time), RtlGenRandom (advapi32's SystemFunction036) otherwise.
#include <windows.h>

#include <climits>

#include "shell/backend/system_random.hpp"
#include "win32/support/system_library.hpp"

namespace shell::detail {
namespace {

using GenRandom = LONG(WINAPI*)(void* algorithm, unsigned char* buffer, ULONG size, ULONG flags);
using RtlGenRandom = BOOLEAN(WINAPI*)(void* buffer, ULONG size);
constexpr ULONG kUseSystemPreferredRng = 0x00000002;  // BCRYPT_USE_SYSTEM_PREFERRED_RNG

}  // namespace

bool fill_system_random(std::span<std::uint8_t> out) noexcept {
  if (out.size() > ULONG_MAX) return false;
  const auto size = static_cast<ULONG>(out.size());
  if (auto gen = win32::system_function<GenRandom>(L"bcrypt.dll", "BCryptGenRandom")) {
    if (gen(nullptr, out.data(), size, kUseSystemPreferredRng) >= 0) return true;
  }
  if (auto rtl = win32::system_function<RtlGenRandom>(L"advapi32.dll", "SystemFunction036")) {
    return rtl(out.data(), size) != 0;
  }
  return false;
}

}  // namespace shell::detail
