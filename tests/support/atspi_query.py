#!/usr/bin/python3
"""What one application shows to assistive technology, and the few things a test
does through it (tests/support/xvfb_session.h runs this).

    atspi_query.py tree PID             every node of the application's windows, as JSON
    atspi_query.py focus PID PATH       gives the node the keyboard focus
    atspi_query.py set-text PID PATH T  replaces an editable text's contents
    atspi_query.py action PID PATH NAME runs a named action ("Press", "SetFocus")

A PATH is the child indices from the application down, joined by "/". The tree is
read in one pass so that a caller can pick nodes by role, name and position; it
prints "[]" while the application has not joined the accessibility bus yet.
"""

import json
import sys

import pyatspi


def application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:
            continue
    return None


def node_at(app, path):
    node = app
    for index in [int(i) for i in path.split("/") if i != ""]:
        node = node.getChildAtIndex(index)
    return node


def describe(node, path, depth, window, out):
    entry = {"path": path, "depth": depth, "window": window}
    try:
        entry["role"] = node.getRoleName()
        entry["name"] = node.name or ""
        entry["states"] = [pyatspi.stateToString(s) for s in node.getState().getStates()]
    except Exception:
        return
    try:
        ext = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        entry["extents"] = [ext.x, ext.y, ext.width, ext.height]
    except Exception:
        entry["extents"] = [0, 0, 0, 0]
    try:
        entry["text"] = node.queryText().getText(0, -1)
    except Exception:
        pass  # no text interface (a password field hides its text too)
    out.append(entry)
    for index in range(node.childCount):
        try:
            child = node.getChildAtIndex(index)
        except Exception:
            continue
        if child is not None:
            describe(child, f"{path}/{index}" if path else str(index), depth + 1, window, out)


def tree(app):
    out = []
    for index in range(app.childCount):
        window = app.getChildAtIndex(index)
        if window is not None:
            describe(window, str(index), 0, window.name or "", out)
    return out


def main(argv):
    command, pid = argv[1], int(argv[2])
    app = application(pid)
    if command == "tree":
        print(json.dumps(tree(app) if app is not None else []))
        return 0
    if app is None:
        print(f"no accessible application with process id {pid}", file=sys.stderr)
        return 2
    node = node_at(app, argv[3])
    if command == "focus":
        return 0 if node.queryComponent().grabFocus() else 1
    if command == "set-text":
        return 0 if node.queryEditableText().setTextContents(argv[4]) else 1
    if command == "action":
        action = node.queryAction()
        for i in range(action.nActions):
            if action.getName(i) == argv[4]:
                return 0 if action.doAction(i) else 1
        print(f"no action {argv[4]!r} on {argv[3]}", file=sys.stderr)
        return 1
    print(f"unknown command {command!r}", file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
