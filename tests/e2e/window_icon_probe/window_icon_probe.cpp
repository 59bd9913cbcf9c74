// Reads the icons of the top-level window of a given title from inside the window's own
// process, for the Wine tests: loads READER_DLL there (CreateRemoteThread + LoadLibraryW)
// and runs its reader on a thread of that process. Under Wine 8 another process gets
// neither the icon (WM_GETICON answers 0) nor the use of its handle (GetIconInfo fails with
// ERROR_INVALID_CURSOR_HANDLE), so reading from here is not an option.
//
//   window-icon-probe TITLE READER_DLL OUT [EXPORT]
// EXPORT names another DLL's export to run the same way (default: the icon reader's).
// Waits up to 30 s for the window to be shown. The reader writes its report (icon_report.hpp) to OUT;
// exit code 0 when it did, 1 otherwise with the reason on stderr, 2 for bad arguments.
#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cwchar>

#include "reader_call.hpp"

namespace {

int fail(const char* what, DWORD error = GetLastError()) {
  std::fprintf(stderr, "window-icon-probe: %s (error %lu)\n", what, static_cast<unsigned long>(error));
  return 1;
}

struct Search {
  const wchar_t* title;
  HWND found;
};

BOOL CALLBACK visible_titled(HWND window, LPARAM data) {
  auto& search = *reinterpret_cast<Search*>(data);
  wchar_t text[256] = {};
  GetWindowTextW(window, text, 256);
  if (!IsWindowVisible(window) || std::wcscmp(text, search.title) != 0) return TRUE;
  search.found = window;
  return FALSE;
}

// The program shows its window once it is set up, icons included: wait until it is visible.
HWND wait_for_window(const wchar_t* title) {
  Search search{title, nullptr};
  for (int i = 0; i < 300 && search.found == nullptr; ++i) {
    EnumWindows(&visible_titled, reinterpret_cast<LPARAM>(&search));
    if (search.found == nullptr) Sleep(100);
  }
  return search.found;
}

// The base address of a module in another process, by file name.
BYTE* remote_module(DWORD process_id, const wchar_t* name) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, process_id);
  if (snapshot == INVALID_HANDLE_VALUE) return nullptr;
  MODULEENTRY32W entry{};
  entry.dwSize = sizeof entry;
  BYTE* base = nullptr;
  for (BOOL more = Module32FirstW(snapshot, &entry); more && base == nullptr;
       more = Module32NextW(snapshot, &entry)) {
    if (_wcsicmp(entry.szModule, name) == 0) base = entry.modBaseAddr;
  }
  CloseHandle(snapshot);
  return base;
}

// Where a function of a module loaded here is in the other process: same offset from the
// module's base there.
void* remote_function(DWORD process_id, const wchar_t* module_name, HMODULE local_module,
                      const char* function) {
  BYTE* remote_base = remote_module(process_id, module_name);
  auto* local = reinterpret_cast<BYTE*>(reinterpret_cast<void*>(GetProcAddress(local_module, function)));
  if (remote_base == nullptr || local == nullptr) return nullptr;
  return remote_base + (local - reinterpret_cast<BYTE*>(local_module));
}

// Runs function(argument bytes copied into the process) on a new thread there; its exit code.
bool run_remote(HANDLE process, void* function, const void* argument, std::size_t size, DWORD* exit_code) {
  void* remote = VirtualAllocEx(process, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  if (remote == nullptr) return false;
  bool ok = false;
  if (WriteProcessMemory(process, remote, argument, size, nullptr)) {
    HANDLE thread = CreateRemoteThread(
        process, nullptr, 0, reinterpret_cast<LPTHREAD_START_ROUTINE>(function), remote, 0, nullptr);
    if (thread != nullptr) {
      ok = WaitForSingleObject(thread, 30000) == WAIT_OBJECT_0 && GetExitCodeThread(thread, exit_code);
      CloseHandle(thread);
    }
  }
  VirtualFreeEx(process, remote, 0, MEM_RELEASE);
  return ok;
}

int inject(HWND window, const wchar_t* dll, const wchar_t* out, const char* export_name) {
  wchar_t dll_path[MAX_PATH];
  if (GetFullPathNameW(dll, MAX_PATH, dll_path, nullptr) == 0) return fail("GetFullPathNameW");
  const wchar_t* dll_name = std::wcsrchr(dll_path, L'\\') ? std::wcsrchr(dll_path, L'\\') + 1 : dll_path;
  DWORD process_id = 0;
  GetWindowThreadProcessId(window, &process_id);
  std::fprintf(stderr, "window-icon-probe: window %p of process %lu\n", static_cast<void*>(window),
               static_cast<unsigned long>(process_id));
  HANDLE process = OpenProcess(PROCESS_CREATE_THREAD | PROCESS_QUERY_INFORMATION | PROCESS_VM_OPERATION |
                                   PROCESS_VM_WRITE | PROCESS_VM_READ,
                               FALSE, process_id);
  if (process == nullptr) return fail("OpenProcess");

  int result = 0;
  DWORD code = 0;
  void* load_library =
      remote_function(process_id, L"kernel32.dll", GetModuleHandleW(L"kernel32.dll"), "LoadLibraryW");
  if (load_library == nullptr) {
    result = fail("LoadLibraryW in the window's process");
  } else if (!run_remote(process, load_library, dll_path, (std::wcslen(dll_path) + 1) * sizeof(wchar_t),
                         &code) ||
             code == 0) {
    result = fail("loading the reader DLL in the window's process", code);
  } else {
    std::fprintf(stderr, "window-icon-probe: reader loaded\n");
    HMODULE local = LoadLibraryW(dll_path);  // only to learn the export's offset
    void* reader = local ? remote_function(process_id, dll_name, local, export_name) : nullptr;
    icon_probe::ReaderCall call{};
    call.window = window;
    std::wcsncpy(call.out, out, MAX_PATH - 1);
    if (reader == nullptr) {
      result = fail("the reader's export in the window's process");
    } else if (!run_remote(process, reader, &call, sizeof call, &code) || code != 0) {
      result = fail("the reader in the window's process", code);
    }
  }
  CloseHandle(process);
  return result;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 4 && argc != 5) {
    std::fputs("usage: window-icon-probe TITLE READER_DLL OUT [EXPORT]\n", stderr);
    return 2;
  }
  char export_name[64] = {};
  if (argc == 5 &&
      WideCharToMultiByte(CP_ACP, 0, argv[4], -1, export_name, sizeof export_name, nullptr, nullptr) == 0) {
    return fail("the export's name", 0);
  }
  HWND window = wait_for_window(argv[1]);
  if (window == nullptr) return fail("no window of that title", 0);
  return inject(window, argv[2], argv[3], argc == 5 ? export_name : icon_probe::kReaderExport);
}
