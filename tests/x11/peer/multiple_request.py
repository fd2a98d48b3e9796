#!/usr/bin/python3
# Asks the owner of the display's CLIPBOARD for several targets in one
# request (ICCCM's MULTIPLE, through libX11 itself), as clipboard managers
# do; prints one line a target: its name and the text it came as (a number
# for a 32-bit item), or "refused" when the owner could not convert it.
# Usage: multiple_request.py TARGET...   Exit status 1 when the request as a
# whole is refused or not answered within ten seconds.
import ctypes
import select
import sys

x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XCreateSimpleWindow.restype = ctypes.c_ulong
x.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_int] * 4 + [ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XGetAtomName.restype = ctypes.c_void_p
x.XGetAtomName.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
x.XConvertSelection.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong]
x.XFlush.argtypes = [ctypes.c_void_p]
x.XPending.argtypes = [ctypes.c_void_p]
x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
x.XConnectionNumber.argtypes = [ctypes.c_void_p]
x.XGetWindowProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long, ctypes.c_int, ctypes.c_ulong,
                                 ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
                                 ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
x.XFree.argtypes = [ctypes.c_void_p]

SELECTION_NOTIFY = 31


def atom(d, name):
    return x.XInternAtom(d, name.encode(), 0)


def read_property(d, w, prop):
    kind, fmt, count, after, data = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
    if x.XGetWindowProperty(d, w, prop, 0, 65536, 0, 0, ctypes.byref(kind), ctypes.byref(fmt), ctypes.byref(count),
                            ctypes.byref(after), ctypes.byref(data)) != 0 or not data.value:
        return None, []
    if fmt.value == 32:
        items = list((ctypes.c_long * count.value).from_address(data.value))
    else:
        items = ctypes.string_at(data.value, count.value)
    x.XFree(data)
    return fmt.value, items


def main():
    targets = sys.argv[1:]
    d = x.XOpenDisplay(None)
    if not d:
        print("no display")
        return 1
    w = x.XCreateSimpleWindow(d, x.XDefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0)
    pairs = []
    for i, t in enumerate(targets):
        pairs += [atom(d, t), atom(d, "TARVEX_PART%d" % i)]
    request = atom(d, "TARVEX_MULTIPLE")
    array = (ctypes.c_long * len(pairs))(*pairs)
    x.XChangeProperty(d, w, request, atom(d, "ATOM_PAIR"), 32, 0, ctypes.cast(array, ctypes.c_void_p), len(pairs))
    x.XConvertSelection(d, atom(d, "CLIPBOARD"), atom(d, "MULTIPLE"), request, w, 0)
    x.XFlush(d)
    event = ctypes.create_string_buffer(192)
    while True:
        if x.XPending(d) == 0:
            ready, _, _ = select.select([x.XConnectionNumber(d)], [], [], 10)
            if not ready:
                print("no answer")
                return 1
            continue
        x.XNextEvent(d, event)
        if ctypes.c_int.from_buffer(event, 0).value == SELECTION_NOTIFY:
            break
    # XSelectionEvent on 64 bits: the property after type, serial,
    # send_event, display, requestor, selection and target.
    if ctypes.c_ulong.from_buffer(event, 56).value == 0:
        print("multiple refused")
        return 1
    fmt, answered = read_property(d, w, request)
    if fmt != 32:
        print("no pairs")
        return 1
    for i in range(0, len(answered), 2):
        name = ctypes.string_at(x.XGetAtomName(d, answered[i])).decode()
        if answered[i + 1] == 0:
            print(name, "refused")
            continue
        fmt, value = read_property(d, w, answered[i + 1])
        if fmt == 32:
            print(name, "number" if value else "empty")
        else:
            print(name, value.decode("utf-8", "replace") if value is not None else "none")
    return 0


sys.exit(main())
