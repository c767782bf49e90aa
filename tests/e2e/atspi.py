"""Finding and pressing controls of a running program through the
accessibility bus, as a screen reader does: by role and accessible name."""
import time

import pyatspi


class NotFound(AssertionError):
    pass


def application(name, timeout=60):
    end = time.time() + timeout
    while time.time() < end:
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name == name:
                return app
        time.sleep(0.3)
    raise NotFound(f"no application {name!r} on the accessibility bus")


def showing(node):
    try:
        return node.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


def walk(node, only_showing=True):
    """Every node below node (depth first), skipping hidden branches."""
    for i in range(node.childCount):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        if child is None or (only_showing and not showing(child)):
            continue
        yield child
        yield from walk(child, only_showing)


def find_all(root, role=None, name=None, contains=None):
    found = []
    for node in walk(root):
        try:
            if role is not None and node.getRoleName() != role:
                continue
            if name is not None and node.name != name:
                continue
            if contains is not None and contains not in node.name:
                continue
        except Exception:
            continue
        found.append(node)
    return found


def wait_for(root, role=None, name=None, contains=None, timeout=30):
    end = time.time() + timeout
    while True:
        found = find_all(root, role, name, contains)
        if found:
            return found[0]
        if time.time() > end:
            raise NotFound(f"no showing {role or 'node'} named {name or contains!r}")
        time.sleep(0.3)


def wait_until(condition, timeout=30, what="the condition"):
    end = time.time() + timeout
    while not condition():
        if time.time() > end:
            raise NotFound(f"{what} did not come true in {timeout} s")
        time.sleep(0.3)


def wait_gone(root, role=None, name=None, timeout=30):
    end = time.time() + timeout
    while find_all(root, role, name):
        if time.time() > end:
            raise NotFound(f"{role} {name!r} still showing")
        time.sleep(0.3)


def press(node):
    """The node's first action (press, toggle, click), as a screen reader
    user activates a control."""
    action = node.queryAction()
    if action.nActions < 1:
        raise NotFound(f"{node.getRoleName()} {node.name!r} has no action")
    action.doAction(0)


def centre(node):
    extents = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return extents.x + extents.width // 2, extents.y + extents.height // 2


def click(node, ctrl=False):
    """A real mouse click in the middle of the node (with Ctrl held)."""
    x, y = centre(node)
    if ctrl:
        pyatspi.Registry.generateKeyboardEvent(37, None, pyatspi.KEY_PRESS)  # Control_L
    pyatspi.Registry.generateMouseEvent(x, y, "b1c")
    if ctrl:
        pyatspi.Registry.generateKeyboardEvent(37, None, pyatspi.KEY_RELEASE)
    time.sleep(0.2)


def key(keysym, ctrl=False):
    """A key stroke by its X keysym number (with Ctrl held)."""
    if ctrl:
        pyatspi.Registry.generateKeyboardEvent(37, None, pyatspi.KEY_PRESS)  # Control_L
    pyatspi.Registry.generateKeyboardEvent(keysym, None, pyatspi.KEY_SYM)
    if ctrl:
        pyatspi.Registry.generateKeyboardEvent(37, None, pyatspi.KEY_RELEASE)
    time.sleep(0.1)


def type_into(node, text):
    """Clicks into a text field, empties it and types text."""
    click(node)
    key(ord("a"), ctrl=True)
    key(0xFF08)  # BackSpace
    if text:
        pyatspi.Registry.generateKeyboardEvent(0, text, pyatspi.KEY_STRING)
    time.sleep(0.3)


def dump(node, out, depth=0):
    try:
        line = f"{'  ' * depth}[{node.getRoleName()}] {node.name!r}"
        if not showing(node):
            line += " (hidden)"
    except Exception as error:
        out.write(f"{'  ' * depth}<gone: {error}>\n")
        return
    out.write(line + "\n")
    for i in range(node.childCount):
        try:
            dump(node.getChildAtIndex(i), out, depth + 1)
        except Exception:
            pass
