// The control for the planted-DLL test: loads each DLL named on its command line by bare
// name, the ordinary search (the program's own folder first). A DLL planted beside it under
// that name is loaded, and announces itself.
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
  int missing = 0;
  for (int i = 1; i < argc; ++i)
    if (LoadLibraryW(argv[i]) == nullptr) ++missing;
  return missing;
}
