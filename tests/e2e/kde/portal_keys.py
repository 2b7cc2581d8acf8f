"""Types a text into the focused window through a RemoteDesktop session of the desktop
portal: the harness's own keyboard on a KWin session, which has no other way in.

    portal_keys.py TEXT

Line feed is Return, tab is Tab, backspace is BackSpace; every other character is sent as its key symbol, which
KDE's portal types only when the current layout has it. A portal that has just been started
on demand may answer its first requests with a failure, so the session is asked for again
until a deadline."""
import ctypes
import ctypes.util
import sys
import time

from gi.repository import Gio, GLib

PORTAL = "org.freedesktop.portal.Desktop"
OBJECT = "/org/freedesktop/portal/desktop"
REMOTE = "org.freedesktop.portal.RemoteDesktop"
KEYBOARD = 1
SIGNATURES = {"CreateSession": "(a{sv})", "SelectDevices": "(oa{sv})", "Start": "(osa{sv})"}


class Portal:
    def __init__(self):
        self.bus = Gio.bus_get_sync(Gio.BusType.SESSION)
        self.sender = self.bus.get_unique_name()[1:].replace(".", "_")
        self.count = 0

    def request(self, method, args, seconds=20):
        """Calls a method that answers through a Request's Response; returns (code, results)."""
        self.count += 1
        token = "qkeys%d" % self.count
        path = "%s/request/%s/%s" % (OBJECT, self.sender, token)
        loop = GLib.MainLoop()
        answer = []

        def on_response(_conn, _sender, _path, _iface, _signal, params):
            answer.append(params.unpack())
            loop.quit()

        # Listened for before the call, so an answer that comes at once is not missed.
        sub = self.bus.signal_subscribe(PORTAL, "org.freedesktop.portal.Request", "Response",
                                        path, None, Gio.DBusSignalFlags.NONE, on_response)
        try:
            args[-1]["handle_token"] = GLib.Variant("s", token)
            self.bus.call_sync(PORTAL, OBJECT, REMOTE, method,
                               GLib.Variant(SIGNATURES[method], tuple(args)), None,
                               Gio.DBusCallFlags.NONE, -1, None)
            timer = GLib.timeout_add_seconds(seconds, loop.quit)
            loop.run()
            if answer:
                GLib.source_remove(timer)
        except GLib.Error as error:
            return (-1, {"error": error.message})
        finally:
            self.bus.signal_unsubscribe(sub)
        return answer[0] if answer else (-1, {"error": "no answer to " + method})

    def start_keyboard(self, deadline):
        attempt = 0
        while True:
            attempt += 1
            code, results = self.request(
                "CreateSession", [{"session_handle_token": GLib.Variant("s", "qk%d" % attempt)}])
            if code == 0:
                session = results["session_handle"]
                code, results = self.request(
                    "SelectDevices", [session, {"types": GLib.Variant("u", KEYBOARD)}])
                if code == 0:
                    code, results = self.request("Start", [session, "", {}])
                    if code == 0:
                        return session
            if time.monotonic() > deadline:
                sys.exit("portal_keys: no keyboard session from the portal: %d %r"
                         % (code, results))
            time.sleep(0.5)

    def key(self, session, keysym):
        for state in (1, 0):
            self.bus.call_sync(PORTAL, OBJECT, REMOTE, "NotifyKeyboardKeysym",
                               GLib.Variant("(oa{sv}iu)", (session, {}, keysym, state)), None,
                               Gio.DBusCallFlags.NONE, -1, None)


# The layouts name many characters by their legacy key symbol (EuroSign, not U+20AC), and
# KDE's portal finds only the symbol a layout has: xkbcommon knows which one stands for each.
XKB = ctypes.CDLL(ctypes.util.find_library("xkbcommon") or "libxkbcommon.so.0")
XKB.xkb_utf32_to_keysym.restype = ctypes.c_uint32
XKB.xkb_utf32_to_keysym.argtypes = [ctypes.c_uint32]
NAMED = {"\n": 0xFF0D, "\t": 0xFF09, "\b": 0xFF08}


def keysym(ch):
    return NAMED.get(ch) or XKB.xkb_utf32_to_keysym(ord(ch))


def main():
    portal = Portal()
    session = portal.start_keyboard(time.monotonic() + 60)
    for ch in sys.argv[1]:
        portal.key(session, keysym(ch))
    # A round trip, so that every key was taken before the session ends with this connection.
    portal.bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "GetId", None, None, Gio.DBusCallFlags.NONE, -1, None)


if __name__ == "__main__":
    main()
