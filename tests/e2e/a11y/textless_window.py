#!/usr/bin/python3
"""A GTK 3 window that takes typed characters but shows them to no accessibility interface: its
focused widget is a drawing area, with no text on the bus. A target for the read-back's tests.

  textless_window.py TITLE FILE

The characters it received (Enter as a line feed, Backspace erasing the last) land in FILE
(target_window.py).
"""
import sys

from target_window import Gdk, Gtk, TargetWindow


def main():
    title, path = sys.argv[1], sys.argv[2]
    area = Gtk.DrawingArea()
    area.set_can_focus(True)
    area.add_events(Gdk.EventMask.KEY_PRESS_MASK)
    received = []

    def pressed(_widget, event):
        if event.keyval == Gdk.KEY_BackSpace:
            if received:
                received.pop()
        elif event.keyval in (Gdk.KEY_Return, Gdk.KEY_KP_Enter):
            received.append("\n")
        else:
            code = Gdk.keyval_to_unicode(event.keyval)
            if not code:
                return False
            received.append(chr(code))
        target.changed()
        return True

    area.connect("key-press-event", pressed)
    target = TargetWindow(title, path, area, lambda: "".join(received))
    target.run()


if __name__ == "__main__":
    main()
