#!/usr/bin/python3
"""A GTK 3 window holding one text field with a given text and caret, for the read-back's tests.

  gtk_field.py TITLE entry|view TEXT CARET

CARET counts code points. SIGUSR1 puts a new field with the same text and caret in the old
one's place (a field replaced under the caret); SIGUSR2 keeps the main loop busy for five
seconds (a target that does not answer). "ready" is written to standard output once the field
has the focus.
"""
import signal
import sys
import time

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk  # noqa: E402


def make_field(kind, text, caret):
    if kind == "entry":
        field = Gtk.Entry()
        field.set_text(text)
        field.connect("realize", lambda f: f.set_position(caret))
        return field
    field = Gtk.TextView()
    buffer = field.get_buffer()
    buffer.set_text(text)
    buffer.place_cursor(buffer.get_iter_at_offset(caret))
    return field


def main():
    title, kind, text, caret = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
    window = Gtk.Window(title=title)
    window.set_default_size(400, 200)
    window.connect("destroy", Gtk.main_quit)
    box = Gtk.Box()
    window.add(box)
    field = make_field(kind, text, caret)
    box.pack_start(field, True, True, 0)

    def focused(*_):
        print("ready", flush=True)
        return False

    def replace():
        nonlocal field
        box.remove(field)
        field = make_field(kind, text, caret)
        box.pack_start(field, True, True, 0)
        field.show()
        field.grab_focus()
        if kind == "entry":
            field.set_position(caret)
        return GLib.SOURCE_CONTINUE

    def busy():
        time.sleep(5)
        return GLib.SOURCE_CONTINUE

    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGUSR1, replace)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGUSR2, busy)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, Gtk.main_quit)
    field.connect("focus-in-event", focused)
    window.show_all()
    field.grab_focus()
    if kind == "entry":
        field.set_position(caret)
    Gtk.main()


if __name__ == "__main__":
    main()
