"""Reads or drives the program's accessibility tree and prints the result as JSON.

Runs as its own short-lived process because the accessibility library binds
to one session's buses for the life of the process, while a test run goes
through several sessions.

  atspi_probe.py snapshot PID          the windows and page elements of process PID
  atspi_probe.py act PID ELEMENT ACTION [WINDOW]
                                        runs the named action (press, check, click)
                                        of the page element whose DOM id is ELEMENT; the
                                        action "focus" gives it the keyboard focus instead;
                                        WINDOW, a top-level window's role ("alert", "file
                                        chooser"), looks only in the windows of that role
"""

import json
import sys

import pyatspi


def find_application(pid: int):
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        app = desktop.getChildAtIndex(index)
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:  # an application that vanished mid-walk
            continue
    return None


def attributes(node) -> dict:
    result = {}
    for pair in node.getAttributes() or []:
        key, _, value = pair.partition(":")
        result[key] = value
    return result


def describe(node) -> dict:
    states = node.getState()
    try:
        action = node.queryAction()
        actions = [action.getName(i) for i in range(action.nActions)]
    except NotImplementedError:
        actions = []
    try:
        text_interface = node.queryText()
        text = text_interface.getText(0, -1)
    except NotImplementedError:
        text = None
    attrs = attributes(node)
    return {
        "role": node.getRoleName(),
        "name": node.name,
        "text": text,
        "id": attrs.get("id"),
        "tag": attrs.get("tag"),
        "xml_roles": attrs.get("xml-roles"),
        "checked": states.contains(pyatspi.STATE_CHECKED),
        "showing": states.contains(pyatspi.STATE_SHOWING),
        "visible": states.contains(pyatspi.STATE_VISIBLE),
        "enabled": states.contains(pyatspi.STATE_ENABLED),
        "actions": [a for a in actions if a],
    }


def walk(node, out: list, depth: int = 0):
    if node is None or depth > 60:
        return
    try:
        out.append(describe(node))
        children = [node.getChildAtIndex(index) for index in range(node.childCount)]
    except Exception:  # the page re-rendered under us and this node went away
        return
    for child in children:
        walk(child, out, depth + 1)


def snapshot(pid: int) -> dict:
    app = find_application(pid)
    if app is None:
        return {"found": False, "frames": [], "nodes": []}
    frames, nodes = [], []
    for index in range(app.childCount):
        frame = app.getChildAtIndex(index)
        if frame is None:
            continue
        frames.append(describe(frame))
        walk(frame, nodes)
    return {"found": True, "frames": frames, "nodes": nodes}


def matches(node, element_id: str) -> bool:
    """An element by its id attribute, or a native button (a dialog's) as "button:<its label>"."""
    if element_id.startswith("button:"):
        return node.getRoleName() == "push button" and node.name == element_id[len("button:"):]
    return attributes(node).get("id") == element_id


def find_element(node, element_id: str, depth: int = 0):
    if node is None or depth > 60:
        return None
    if matches(node, element_id):
        return node
    for index in range(node.childCount):
        found = find_element(node.getChildAtIndex(index), element_id, depth + 1)
        if found is not None:
            return found
    return None


def find_in_windows(app, element_id: str, window_role: str | None):
    """The element in the application's windows, or only in those of `window_role`: a dialog
    over another dialog may have buttons of the same name."""
    if window_role is None:
        return find_element(app, element_id)
    for index in range(app.childCount):
        window = app.getChildAtIndex(index)
        if window is not None and window.getRoleName() == window_role:
            found = find_element(window, element_id)
            if found is not None:
                return found
    return None


def act(pid: int, element_id: str, action_name: str, window_role: str | None = None) -> dict:
    app = find_application(pid)
    if app is None:
        return {"done": False, "reason": "application not on the accessibility bus"}
    element = find_in_windows(app, element_id, window_role)
    if element is None:
        where = f" in a window of role {window_role}" if window_role else ""
        return {"done": False, "reason": f"no element with id {element_id}{where}"}
    if action_name == "focus":
        return {"done": bool(element.queryComponent().grabFocus())}
    action = element.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    if action_name not in names:
        return {"done": False, "reason": f"element {element_id} offers actions {names}, not {action_name}"}
    return {"done": bool(action.doAction(names.index(action_name)))}


def main(argv) -> int:
    if len(argv) >= 3 and argv[1] == "snapshot":
        print(json.dumps(snapshot(int(argv[2]))))
        return 0
    if len(argv) in (5, 6) and argv[1] == "act":
        print(json.dumps(act(int(argv[2]), argv[3], argv[4], *argv[5:])))
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
