// Functions of system DLLs looked up at run time, from the system folder only: the copy
// of the system folder already in the process, else one loaded from there. A DLL of the
// same name beside the program (say, in a Downloads folder) is never loaded or used.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>

namespace shell::win32 {

inline HMODULE system_library(const wchar_t* name) noexcept {
  wchar_t folder[MAX_PATH];
  const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  if (length > 0 && length < MAX_PATH) {
    try {
      const std::wstring path = std::wstring(folder, length) + L"\\" + name;
      if (HMODULE loaded = GetModuleHandleW(path.c_str())) return loaded;
    } catch (...) {
      // No memory for the path: load it below, which finds a loaded copy too.
    }
  }
  return LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
}

// A function of a module already at hand (one the manifest selected, the runtime's own),
// or nullptr. `name` is a function's name, or an ordinal made with MAKEINTRESOURCEA.
template <class F>
F module_function(HMODULE module, const char* name) noexcept {
  if (module == nullptr) return nullptr;
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// A function of a system DLL, from the system folder only, or nullptr: the caller has its
// fallback for a Windows (or Wine) without it.
template <class F>
F system_function(const wchar_t* module, const char* name) noexcept {
  return module_function<F>(system_library(module), name);
}

// For the whole process: a DLL that anything in it (the runtime's client DLL, a system DLL,
// a shell extension) loads by bare name comes from the system folder, never from the
// program's own folder or the current one. Looked up, as Windows before 8 without its
// loader update lacks it; there the current folder at least leaves the search.
inline void restrict_dll_search_to_system_folder() noexcept {
  using SetDefaultDirectories = BOOL(WINAPI*)(DWORD);
  const auto set_default =
      system_function<SetDefaultDirectories>(L"kernel32.dll", "SetDefaultDllDirectories");
  if (set_default == nullptr || !set_default(LOAD_LIBRARY_SEARCH_SYSTEM32)) SetDllDirectoryW(L"");
}

}  // namespace shell::win32
