// Named worker threads on Windows. The stack size is passed as a reservation
// (STACK_SIZE_PARAM_IS_A_RESERVATION); without the flag Windows would commit it.
#include "shell/thread.hpp"

#include <process.h>

#include <cerrno>
#include <cstring>

#include "win32/backend.hpp"
#include "win32/support/system_error_text.hpp"
#include "win32/support/system_library.hpp"
#include "win32/support/utf16.hpp"

namespace shell {
namespace {

struct Start {
  std::wstring name;
  void (*body)(void*);
  void* arg;
};

unsigned __stdcall thread_main(void* data) {
  auto& start = *static_cast<Start*>(data);
  // Thread descriptions exist from Windows 10 1607 on (and not in every Wine).
  using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  if (auto set_description =
          win32::system_function<SetDescription>(L"kernel32.dll", "SetThreadDescription")) {
    set_description(GetCurrentThread(), start.name.c_str());
  }
  start.body(start.arg);
  return 0;
}

}  // namespace

base::expected<void, std::string> run_thread_and_join(const ThreadOptions& options, void (*body)(void*),
                                                      void* arg) {
  auto name = win32::to_utf16(options.name);
  if (!name) return base::unexpected(std::string("the thread's name is not well-formed UTF-8"));
  Start start{std::move(*name), body, arg};
  SetLastError(0);
  const auto handle = _beginthreadex(nullptr, static_cast<unsigned>(options.stack_reserve), &thread_main,
                                     &start, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (handle == 0) {
    const DWORD code = GetLastError();
    if (code != 0) return base::unexpected(win32::os_error_text(code));
    return base::unexpected(std::string(std::strerror(errno)));
  }
  HANDLE thread = reinterpret_cast<HANDLE>(handle);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  return {};
}

}  // namespace shell
