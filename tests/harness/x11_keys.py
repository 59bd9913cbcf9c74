"""What the X server holds pressed. A key released by XSendEvent to a window that is already
gone stays down in the server, and the next program on the display gets it."""
import ctypes
import ctypes.util


def keys_held():
    """The keys the X server holds pressed on this display (XQueryKeymap), as keycodes."""
    x11 = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    display = x11.XOpenDisplay(None)
    assert display, "cannot open the display"
    keymap = (ctypes.c_char * 32)()
    x11.XQueryKeymap(ctypes.c_void_p(display), keymap)
    x11.XCloseDisplay(ctypes.c_void_p(display))
    return [i * 8 + bit for i in range(32) for bit in range(8) if keymap.raw[i] >> bit & 1]
