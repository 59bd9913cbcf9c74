// The thread the entry point builds the context on, as the system sees it: 8 MiB
// (8,388,608 bytes) of stack reserved rather than committed, and its name where the system
// keeps thread descriptions, read from inside the thread.
#include <windows.h>
#include <gtest/gtest.h>

#include <string>

#include "app_context.hpp"
#include "start.hpp"

namespace {

struct Seen {
  bool ran = false;
  DWORD thread_id = 0;
  ULONG_PTR reserved = 0;
  SIZE_T committed_region = 0;
  bool has_descriptions = false;
  std::wstring name;
};
Seen seen;

shell::AppContext look_then_build() {
  seen.ran = true;
  seen.thread_id = GetCurrentThreadId();
  ULONG_PTR low = 0, high = 0;
  GetCurrentThreadStackLimits(&low, &high);
  seen.reserved = high - low;
  MEMORY_BASIC_INFORMATION region{};
  VirtualQuery(&region, &region, sizeof region);
  seen.committed_region = region.RegionSize;
  using GetDescription = HRESULT(WINAPI*)(HANDLE, PWSTR*);
  auto get = reinterpret_cast<GetDescription>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
  PWSTR text = nullptr;
  if (get != nullptr && SUCCEEDED(get(GetCurrentThread(), &text)) && text != nullptr) {
    seen.has_descriptions = true;
    seen.name = text;
    LocalFree(text);
  }
  return quillory::build_app_context();
}

TEST(ContextThread, NamedAndWithAnEightMebibyteReservation) {
  const shell::AppContext context = quillory::build_app_context_on_its_thread(&look_then_build);
  ASSERT_TRUE(seen.ran);
  EXPECT_NE(seen.thread_id, GetCurrentThreadId()) << "not the main thread";
  EXPECT_EQ(seen.reserved, ULONG_PTR{8388608});
  EXPECT_LT(seen.committed_region, SIZE_T{8388608}) << "reserved, not committed up front";
  if (seen.has_descriptions) {
    EXPECT_EQ(seen.name, L"create-app-ctx");
  }
  EXPECT_EQ(context.config.app.windows.size(), 1u) << "the context built there is handed back";
}

}  // namespace
