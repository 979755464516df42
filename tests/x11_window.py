# Acts on another program's window from outside, as other X clients can:
#   python3 x11_window.py close WINDOW    asks it to close, as a window manager's close button
#                                         does (WM_PROTOCOLS/WM_DELETE_WINDOW)
#   python3 x11_window.py destroy WINDOW  destroys it, as a hostile or confused client could
# Used by the tests on a virtual X display (not a test of its own).
import ctypes
import sys

x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x.XDestroyWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x.XFlush.argtypes = [ctypes.c_void_p]
x.XCloseDisplay.argtypes = [ctypes.c_void_p]


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]


class Event(ctypes.Union):
    _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]


def close(d, w):
    e = Event()
    e.xclient.type = 33  # ClientMessage
    e.xclient.window = w
    e.xclient.message_type = x.XInternAtom(d, b"WM_PROTOCOLS", 0)
    e.xclient.format = 32
    e.xclient.data[0] = x.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
    x.XSendEvent(d, w, 0, 0, ctypes.byref(e))
    x.XFlush(d)


def destroy(d, w):
    x.XDestroyWindow(d, w)
    x.XSync(d, 0)


actions = {"close": close, "destroy": destroy}
if len(sys.argv) != 3 or sys.argv[1] not in actions:
    sys.exit("usage: x11_window.py close|destroy WINDOW")
display = x.XOpenDisplay(None)
if not display:
    sys.exit("x11_window.py: no X display")
actions[sys.argv[1]](display, int(sys.argv[2]))
x.XCloseDisplay(display)
