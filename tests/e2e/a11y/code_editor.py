#!/usr/bin/python3
"""A GTK 3 text view that edits like a code editor, a target for the read-back's tests.

  code_editor.py TITLE FILE

Typing ( [ { " or ' puts the closing character after the caret; typing a closing character
(or a quote) right before the same one moves over it instead; after Enter the new line gets
the last line's indentation, one level (four spaces) more after an opening brace. What the
view holds lands in FILE (target_window.py).
"""
import sys

from target_window import Gtk, run_text_view

PAIRS = {"(": ")", "[": "]", "{": "}", '"': '"', "'": "'"}
CLOSERS = set(PAIRS.values())
LEVEL = "    "


def main():
    title, path = sys.argv[1], sys.argv[2]
    view = Gtk.TextView()
    view.set_monospace(True)
    buffer = view.get_buffer()
    busy = False  # our own insertions and deletions are no typing

    def typed(buf, end, text, _length):
        nonlocal busy
        if busy or len(text) != 1:
            return
        busy = True
        try:
            at = end.get_offset()  # just after the typed character
            following = buf.get_iter_at_offset(at)
            if text in CLOSERS and following.get_char() == text:
                # Typed over: the one typed stays, the one that was there goes.
                buf.delete(following, buf.get_iter_at_offset(at + 1))
            elif text in PAIRS:
                buf.insert(following, PAIRS[text])
            elif text == "\n":
                line_start = buf.get_iter_at_offset(at - 1)
                line_start.set_line_offset(0)
                line = buf.get_text(line_start, buf.get_iter_at_offset(at - 1), True)
                indent = line[: len(line) - len(line.lstrip(" \t"))]
                if line.rstrip().endswith("{"):
                    indent += LEVEL
                buf.insert(buf.get_iter_at_offset(at), indent)
                at += len(indent)
            buf.place_cursor(buf.get_iter_at_offset(at))
        finally:
            busy = False
        # The caller's iterator must point after what was typed again.
        end.assign(buf.get_iter_at_mark(buf.get_insert()))

    buffer.connect_after("insert-text", typed)
    run_text_view(title, path, view)


if __name__ == "__main__":
    main()
