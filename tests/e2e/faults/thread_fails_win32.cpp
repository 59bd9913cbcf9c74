// The C runtime's _beginthreadex is imported from msvcrt.dll and cannot be wrapped at link
// time, so the whole start-and-join step fails here, with the system's text for the error
// _beginthreadex reports when the stack cannot be reserved.
#include <windows.h>

#include <string>

#include "shell/thread.hpp"

namespace shell::win32 {
std::string os_error_text(DWORD code);
}

extern "C" base::expected<void, std::string>
__wrap__ZN5shell19run_thread_and_joinB5cxx11ERKNS_13ThreadOptionsEPFvPvES3_(const shell::ThreadOptions&,
                                                                            void (*)(void*), void*) {
  return base::unexpected(shell::win32::os_error_text(ERROR_NOT_ENOUGH_MEMORY));
}
