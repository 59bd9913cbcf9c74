// Prints the wall-clock time (seconds since the epoch, as Python's time.time()) at which
// each top-level window of the display is mapped, one "TIME WINDOW" line per window, after
// a first "ready" line. xev reports the same events without a time of arrival.
#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>

int main() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "x-map-watch: cannot open the display\n");
    return 2;
  }
  const Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureNotifyMask);
  XSync(display, False);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::printf("ready\n");
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type != MapNotify) continue;
    // Override-redirect windows are menus, tooltips and off-screen helpers, not the
    // program's window.
    if (event.xmap.override_redirect) continue;
    const double now =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    std::printf("%.6f 0x%lx\n", now, event.xmap.window);
  }
}
