"""What the accessibility test targets share: a GTK 3 window whose text lands in a file.

The text is written to FILE (through a rename, so a reader never sees half a file) after each
change once the pending key events are handled, and again on SIGTERM and on close, after which
the window ends. The window's title is its program name too (the app id on Wayland).
"""
import os
import signal

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GLib, GObject, Gtk  # noqa: E402,F401


class TargetWindow:
    def __init__(self, title, path, field, read_text):
        """field: the focused widget; read_text: returns what the target holds now."""
        GLib.set_prgname(title)
        self.path, self.read_text, self.pending = path, read_text, False
        self.window = Gtk.Window(title=title)
        self.window.set_default_size(480, 320)
        self.window.connect("destroy", self.quit)
        scroll = Gtk.ScrolledWindow()
        scroll.add(field)
        self.window.add(scroll)
        self.field = field
        GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, self.quit)

    def changed(self, *_):
        if not self.pending:
            self.pending = True
            GLib.idle_add(self.save)

    def save(self):
        self.pending = False
        with open(self.path + ".part", "wb") as f:
            f.write(self.read_text().encode("utf-8"))
        os.replace(self.path + ".part", self.path)
        return GLib.SOURCE_REMOVE

    def quit(self, *_):
        self.save()
        Gtk.main_quit()
        return GLib.SOURCE_REMOVE

    def run(self):
        self.window.show_all()
        self.field.grab_focus()
        self.save()
        Gtk.main()


def whole_text(buffer):
    return buffer.get_text(buffer.get_start_iter(), buffer.get_end_iter(), True)


def run_text_view(title, path, view):
    """Shows a text view as the target and lands what its buffer holds in FILE."""
    buffer = view.get_buffer()
    target = TargetWindow(title, path, view, lambda: whole_text(buffer))
    buffer.connect("changed", target.changed)
    target.run()
