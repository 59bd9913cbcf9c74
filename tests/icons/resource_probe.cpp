// The smallest GUI program linked like the shipped one and carrying its resources, so the
// image checks run before (and independently of) the application. It loads the common
// controls, which is what the manifest exists for.
#include <windows.h>
#include <commctrl.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  INITCOMMONCONTROLSEX controls{};
  controls.dwSize = sizeof(controls);
  controls.dwICC = ICC_STANDARD_CLASSES;
  return InitCommonControlsEx(&controls) ? 0 : 1;
}
