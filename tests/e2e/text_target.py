#!/usr/bin/python3
"""A GTK 3 window with one multi-line text view, a typing target for end-to-end tests.

  text_target.py TITLE FILE

TITLE is the window's title and its program name, which is the app id on Wayland.

After every change of the buffer its whole text is written to FILE (through a rename, so a
reader never sees half a file): a test reads what has arrived while it is being typed. The
write waits until the pending key events are handled, so a burst of keystrokes costs one
write and the window keeps up with fast typing.

With QTARGET_KEYLOG set, the moment each key press arrives (monotonic milliseconds) is appended
to that file, one a line, for the benchmarks.
"""
import os
import sys
import time

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk  # noqa: E402


def main():
    title, path = sys.argv[1], sys.argv[2]
    partial = path + ".part"
    # Before the first window: GTK takes the Wayland app id from it.
    GLib.set_prgname(title)

    pending = False

    def save():
        nonlocal pending
        pending = False
        buffer = view.get_buffer()
        text = buffer.get_text(buffer.get_start_iter(), buffer.get_end_iter(), True)
        with open(partial, "wb") as f:
            f.write(text.encode("utf-8"))
        os.replace(partial, path)
        return GLib.SOURCE_REMOVE

    def changed(_buffer):
        nonlocal pending
        if not pending:
            pending = True
            GLib.idle_add(save)

    window = Gtk.Window(title=title)
    window.set_default_size(480, 320)
    window.connect("destroy", Gtk.main_quit)
    view = Gtk.TextView()
    view.get_buffer().connect("changed", changed)
    keylog_path = os.environ.get("QTARGET_KEYLOG")
    if keylog_path:
        keylog = open(keylog_path, "a", buffering=1)

        def pressed(_widget, _event):
            keylog.write(f"{time.monotonic() * 1000:.1f}\n")
            return False

        view.connect("key-press-event", pressed)
    scroll = Gtk.ScrolledWindow()
    scroll.add(view)
    window.add(scroll)
    window.show_all()
    view.grab_focus()
    Gtk.main()


if __name__ == "__main__":
    main()
