"""What a screen reader reads of the window over AT-SPI: each control's name, role, states and
value, and where the focus events go as a person chooses a drive, selects documents, opens a
folder and reads a run's failures."""
import os
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

window_program, work = sys.argv[1], sys.argv[2]
drive_c = os.path.join(work, "c")
drive_d = os.path.join(work, "d")
docs = os.path.join(drive_c, "docs")
for folder in ("album", "books"):
    os.makedirs(os.path.join(docs, folder))
os.makedirs(os.path.join(drive_d, "photos"))
for name in ("a.tvl", "b.tvl", "c.tvl"):
    with open(os.path.join(docs, name), "w") as document:
        document.write("<P>x</P>")
# A folder in the place of an output: its document fails, which the notice's details tell.
os.makedirs(os.path.join(docs, "c.tvl.rtf"))
# The level of docs in the folder list: the root's is 1.
docs_level = len(os.path.normpath(docs).split(os.sep))

failures = []
events = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what, flush=True)


def pump(seconds):
    """Lets the events of the next seconds arrive."""
    end = time.monotonic() + seconds
    context = GLib.MainContext.default()
    while time.monotonic() < end:
        while context.iteration(False):
            pass
        time.sleep(0.02)


def states(node):
    return set(node.getState().getStates())


def text_of(node):
    """The text of node, or None when it offers none."""
    try:
        return node.queryText().getText(0, -1)
    except NotImplementedError:
        return None


def walk(node):
    yield node
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from walk(child)


def find(root, name, role):
    for node in walk(root):
        if node.name == name and node.getRole() == role:
            return node
    return None


def wait_for(what, probe, seconds=10):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        found = probe()
        if found:
            return found
        pump(0.1)
    raise SystemExit("FAILED: never came: " + what)


KEYSYMS = {"Down": 0xFF54, "Up": 0xFF52, "Return": 0xFF0D, "Tab": 0xFF09, "a": ord("a")}
CONTROL_KEYCODE = 37  # Control_L on X's usual keyboard, as Xvfb has it


def key(name, control=False):
    """Presses and releases the key named, with Control held if asked."""
    if control:
        pyatspi.Registry.generateKeyboardEvent(CONTROL_KEYCODE, None, pyatspi.KEY_PRESS)
    pyatspi.Registry.generateKeyboardEvent(KEYSYMS[name], None, pyatspi.KEY_SYM)
    if control:
        pyatspi.Registry.generateKeyboardEvent(CONTROL_KEYCODE, None, pyatspi.KEY_RELEASE)
    pump(0.3)


def record(event):
    events.append((event.type, event.source, event.detail1))


def focus_events():
    """The objects that events since the last call said gained the focus."""
    gained = [source for kind, source, detail in events
              if kind.startswith("focus") or (kind == "object:state-changed:focused" and detail == 1)]
    events.clear()
    return gained


def focused_objects(root):
    return [node for node in walk(root) if pyatspi.STATE_FOCUSED in states(node)]


pyatspi.Registry.registerEventListener(
    record, "focus:", "object:state-changed:focused", "object:state-changed:selected",
    "object:property-change:accessible-description")

window = subprocess.Popen([window_program, docs, drive_c, drive_d])
try:
    app = wait_for("the application on the accessibility bus", lambda: next(
        (a for a in pyatspi.Registry.getDesktop(0) if a is not None and a.name == "Tarvel Converter"), None))
    frame = wait_for("the window", lambda: find(app, "Tarvel Converter", pyatspi.ROLE_FRAME))
    drive = find(frame, "Drive", pyatspi.ROLE_COMBO_BOX)
    folders = find(frame, "Folders", pyatspi.ROLE_LIST)
    documents = find(frame, "Documents", pyatspi.ROLE_LIST)
    wait_for("the documents listed", lambda: documents.childCount == 3)
    pump(0.5)

    # Each control: its name, role, the states it must have and must not, its value.
    width = find(frame, "Word wrap at 110 characters.", pyatspi.ROLE_SCROLL_BAR)
    check(width is not None and width.queryValue().currentValue == 110, "the slider reads its label and 110")
    for name in ("Convert", "Exit"):
        button = find(frame, name, pyatspi.ROLE_PUSH_BUTTON)
        check(button is not None and pyatspi.STATE_FOCUSABLE in states(button), name + " is a focusable button")
    check(text_of(drive) == drive_c, "the drive list's text is the chosen drive")
    drive_rows = [row for row in walk(drive) if row.getRole() == pyatspi.ROLE_LIST_ITEM]
    check([row.name for row in drive_rows if pyatspi.STATE_SELECTED in states(row)] == [drive_c],
          "the chosen drive's row, and only it, is selected")
    check(pyatspi.STATE_MULTISELECTABLE in states(documents), "the document list is multiselectable")
    check(documents.description == "0 of 3 selected", "the document list tells its count: " + documents.description)
    for row in walk(documents):
        if row is not documents:
            check(pyatspi.STATE_SELECTABLE in states(row) and pyatspi.STATE_SELECTED not in states(row),
                  row.name + " is selectable and not selected")
    folder_rows = {row.name: row.description for row in walk(folders) if row is not folders}
    check(folder_rows.get("docs") == "level %d, open, 3 documents" % docs_level,
          "the folder opened tells its level and documents: %r" % folder_rows.get("docs"))
    check(folder_rows.get("album") == "level %d" % (docs_level + 1), "a subfolder tells its level")
    check(folder_rows.get("/") == "level 1", "the root is level 1")
    check(len(focused_objects(frame)) <= 1, "one object at most is focused")

    # Choosing a drive with the arrow keys: the focus stays on the drive list.
    drive.queryComponent().grabFocus()
    wait_for("the drive list focused", lambda: pyatspi.STATE_FOCUSED in states(drive))
    pump(0.5)
    focus_events()
    key("Down")
    wait_for("the folder list on d", lambda: find(folders, "photos", pyatspi.ROLE_LIST_ITEM))
    pump(0.5)
    check(text_of(drive) == drive_d, "the drive list's text follows the drive chosen")
    check(all(source == drive for source in focus_events()), "choosing a drive sends focus events for it only")
    check(focused_objects(frame) == [drive], "the drive list alone is focused: %r" % focused_objects(frame))
    key("Up")
    wait_for("back on drive c", lambda: find(folders, "album", pyatspi.ROLE_LIST_ITEM))

    # Selecting every document: each row on screen tells it is selected, the list the count.
    documents.queryComponent().grabFocus()
    wait_for("the documents focused", lambda: pyatspi.STATE_FOCUSED in states(documents) or any(
        pyatspi.STATE_FOCUSED in states(row) for row in walk(documents)))
    pump(0.3)
    events.clear()
    key("a", control=True)
    pump(0.5)
    told = {source.name for kind, source, detail in events if kind == "object:state-changed:selected" and detail == 1}
    check(told == {"a.tvl", "b.tvl", "c.tvl"}, "each selected row tells it: %r" % told)
    check(documents.description == "3 of 3 selected", "the count follows: " + documents.description)
    check(all(pyatspi.STATE_SELECTED in states(row) for row in walk(documents) if row is not documents),
          "every row carries the selected state")

    # Opening a folder: its row, focused, tells its level and its documents.
    folders.queryComponent().grabFocus()
    wait_for("the folder list focused", lambda: any(
        pyatspi.STATE_FOCUSED in states(row) for row in walk(folders) if row is not folders))
    key("Down")
    check(any(row.name == "album" for row in focused_objects(folders)), "Down moves to album")
    focus_events()
    key("Return")
    wait_for("album opened", lambda: documents.childCount == 0 or documents.getChildAtIndex(0).name != "a.tvl")
    pump(0.5)
    opened = [row for row in walk(folders) if row.name == "album"]
    check(len(opened) == 1 and opened[0].description == "level %d, open, 0 documents" % (docs_level + 1),
          "the folder opened tells it: %r" % [row.description for row in opened])
    check([node for node in focused_objects(frame) if node.getRole() == pyatspi.ROLE_LIST_ITEM] == opened,
          "the opened folder's row alone is focused")
    key("Up")
    key("Return")
    wait_for("docs again", lambda: documents.childCount == 3)

    # A run with a failure: the notice's details are reached by Tab, named, read only, focusable.
    documents.queryComponent().grabFocus()
    pump(0.3)
    key("a", control=True)
    find(frame, "Convert", pyatspi.ROLE_PUSH_BUTTON).queryAction().doAction(0)
    notice = wait_for("the notice", lambda: next((node for node in app if node is not None and
                                                  node.name == "Tarvel to RTF Converter"), None))
    show = wait_for("Show Details", lambda: find(notice, "Show Details...", pyatspi.ROLE_PUSH_BUTTON))
    show.queryAction().doAction(0)
    details = wait_for("the details", lambda: next((node for node in walk(notice)
                                                    if node.name == "Details"), None))
    check(details.getRole() == pyatspi.ROLE_TEXT, "the details are text")
    check({pyatspi.STATE_FOCUSABLE, pyatspi.STATE_READ_ONLY, pyatspi.STATE_MULTI_LINE} <= states(details),
          "the details are focusable, read only, multi-line: %r" % states(details))
    check((text_of(details) or "").startswith("c.tvl: "), "the details name the failed document")
    reached = False
    for _ in range(4):
        key("Tab")
        if pyatspi.STATE_FOCUSED in states(details):
            reached = True
            break
    check(reached, "Tab reaches the details")
finally:
    window.terminate()
    window.wait()

print("%d failures" % len(failures) if failures else "all checks passed")
sys.exit(1 if failures else 0)
