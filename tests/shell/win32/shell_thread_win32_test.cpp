// On Windows the worker's stack is reserved (not committed) at the requested size, and the
// thread carries its name where the system keeps thread descriptions.
#include <windows.h>
#include <gtest/gtest.h>

#include <string>

#include "shell/thread.hpp"

namespace {

struct Seen {
  ULONG_PTR reserved = 0;
  SIZE_T committed_below_top = 0;
  std::wstring name;
  bool has_descriptions = false;
};

void look(void* arg) {
  auto& seen = *static_cast<Seen*>(arg);
  ULONG_PTR low = 0, high = 0;
  GetCurrentThreadStackLimits(&low, &high);
  seen.reserved = high - low;
  // The committed part is the region around the current stack pointer.
  MEMORY_BASIC_INFORMATION region{};
  VirtualQuery(&region, &region, sizeof region);
  seen.committed_below_top = region.RegionSize;
  using GetDescription = HRESULT(WINAPI*)(HANDLE, PWSTR*);
  auto get = reinterpret_cast<GetDescription>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
  if (get != nullptr) {
    PWSTR text = nullptr;
    if (SUCCEEDED(get(GetCurrentThread(), &text)) && text != nullptr) {
      seen.has_descriptions = true;
      seen.name = text;
      LocalFree(text);
    }
  }
}

TEST(ThreadWin32, EightMebibytesReservedNotCommitted) {
  Seen seen;
  ASSERT_TRUE(shell::run_thread_and_join({"create-app-ctx", std::size_t{8} << 20}, &look, &seen).has_value());
  EXPECT_EQ(seen.reserved, ULONG_PTR{8} << 20);
  EXPECT_LT(seen.committed_below_top, SIZE_T{8} << 20) << "the stack is not committed up front";
  if (seen.has_descriptions) {
    EXPECT_EQ(seen.name, L"create-app-ctx");
  }
}

}  // namespace
