#!/usr/bin/python3
"""Reads what an application shows on the accessibility bus, for the end-to-end tests.

  bus_look.py labels APP      the names of APP's labels, one a line (Qt gives a QLabel's
                              text as its name)
  bus_look.py paragraphs APP  the text of APP's document paragraphs, a line feed between,
                              written without a line feed of its own
  bus_look.py focused APP     succeeds when APP's focused object shows its text
  bus_look.py enabled APP NAME  succeeds when APP's object named NAME takes input (a check
                              box is disabled while the app waits for the bus's answer)

APP is matched against the applications' names, case-insensitively. Exits 1 while there is
nothing of that kind to read, so a caller can poll.
"""
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

# Far more than the windows under test hold; a tree gone wrong ends the walk.
MOST_NODES = 20000


def applications(name):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and name in (app.get_name() or "").lower():
            yield app


def walk(node, seen):
    if node is None or seen[0] >= MOST_NODES:
        return
    seen[0] += 1
    yield node
    try:
        count = node.get_child_count()
    except GLib.Error:
        return
    for i in range(count):
        try:
            child = node.get_child_at_index(i)
        except GLib.Error:
            continue
        yield from walk(child, seen)


def has_text(node):
    return "Text" in (node.get_interfaces() or [])


def text_of(node):
    if not has_text(node):
        return None
    return Atspi.Text.get_text(node, 0, Atspi.Text.get_character_count(node))


def labels(app):
    return [n.get_name() or "" for n in walk(app, [0]) if n.get_role() == Atspi.Role.LABEL]


def paragraphs(app):
    for node in walk(app, [0]):
        if node.get_role() != Atspi.Role.DOCUMENT_TEXT:
            continue
        texts = [text_of(c) for c in walk(node, [0]) if c.get_role() == Atspi.Role.PARAGRAPH]
        if texts:
            return [t or "" for t in texts]
    return None


def focused_text(app):
    for node in walk(app, [0]):
        states = node.get_state_set()
        if states.contains(Atspi.StateType.FOCUSED) and has_text(node):
            return True
    return False


def enabled(app, name):
    for node in walk(app, [0]):
        if node.get_name() == name:
            return node.get_state_set().contains(Atspi.StateType.ENABLED)
    return False


def main():
    what, name = sys.argv[1], sys.argv[2].lower()
    for app in applications(name):
        try:
            if what == "labels":
                found = labels(app)
                if found:
                    print("\n".join(found))
                    return 0
            elif what == "paragraphs":
                found = paragraphs(app)
                if found is not None:
                    sys.stdout.write("\n".join(found))
                    return 0
            elif what == "focused":
                if focused_text(app):
                    return 0
            elif what == "enabled":
                if enabled(app, sys.argv[3]):
                    return 0
        except GLib.Error as error:
            print(f"bus_look: {error}", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
