// What Windows says about the calling thread: its stack reservation, the committed region
// around the stack pointer, and its description. Shared by the tests of the threads the
// program makes, which read it from inside the thread.
#pragma once

#include <windows.h>

#include <string>

namespace quillory_test {

struct ThreadAsSeen {
  ULONG_PTR reserved = 0;
  SIZE_T committed_region = 0;
  bool has_descriptions = false;  // GetThreadDescription exists and answered
  std::wstring name;
};

inline ThreadAsSeen read_current_thread() {
  ThreadAsSeen seen;
  ULONG_PTR low = 0, high = 0;
  GetCurrentThreadStackLimits(&low, &high);
  seen.reserved = high - low;
  // The committed part is the region around the current stack pointer.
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
  return seen;
}

}  // namespace quillory_test
