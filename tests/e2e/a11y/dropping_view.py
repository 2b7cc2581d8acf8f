#!/usr/bin/python3
"""A GTK 3 text view that drops every Nth character it receives, a target for the read-back's
tests: the first N-1 arrive, the Nth is lost, and so on, whatever they are.

  dropping_view.py TITLE FILE [N]   (N: 40)

What the view holds lands in FILE (target_window.py); the number of characters dropped so far
in FILE.dropped.
"""
import sys

from target_window import GObject, Gtk, run_text_view


def main():
    title, path = sys.argv[1], sys.argv[2]
    every = int(sys.argv[3]) if len(sys.argv) > 3 else 40
    view = Gtk.TextView()
    buffer = view.get_buffer()
    received = dropped = 0

    def arriving(buf, _where, text, _length):
        nonlocal received, dropped
        received += len(text)
        if received // every > dropped:
            dropped += 1
            with open(path + ".dropped", "w") as f:
                f.write(f"{dropped}\n")
            GObject.signal_stop_emission_by_name(buf, "insert-text")

    buffer.connect("insert-text", arriving)
    run_text_view(title, path, view)


if __name__ == "__main__":
    main()
