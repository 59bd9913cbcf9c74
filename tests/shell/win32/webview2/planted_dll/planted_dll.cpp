// A DLL planted beside the program under a system DLL's name, for the Wine tests: when
// loaded, it appends its own file name to the file that QUILLORY_PLANTED_REPORT names and
// does nothing else. A program that looks system functions up in the system folder only
// never loads it.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID) {
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  wchar_t report[MAX_PATH];
  const DWORD n = GetEnvironmentVariableW(L"QUILLORY_PLANTED_REPORT", report, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return TRUE;
  wchar_t name[MAX_PATH];
  const DWORD length = GetModuleFileNameW(self, name, MAX_PATH);
  HANDLE file = CreateFileW(report, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return TRUE;
  DWORD written = 0;
  WriteFile(file, name, length * sizeof(wchar_t), &written, nullptr);
  WriteFile(file, L"\n", sizeof(wchar_t), &written, nullptr);
  CloseHandle(file);
  return TRUE;
}
