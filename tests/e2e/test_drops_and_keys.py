"""Files dropped from the file manager and the keys of the menu with the real program and real X
input (xdotool, the X helper's drag source): a file dragged onto the right pane of two opens
there, one dropped on a tab strip lands at that place; a key the page hands back runs its action
once, a key the page leaves alone while its history dialog is open reaches the menu's
accelerator, and a key of the page's own runs in the page alone; the tab keys wrap and the zoom
key reaches settings.json."""

import json
import os
import re
import subprocess
import time

from tvtest import BUILD_DIR, WORK, find_window, press_keys, run_tests, wait_until, write_settings, xdotool
from webdriver import Session

INSTANCE = "drops-and-keys"
HELPER = os.path.join(BUILD_DIR, "tests", "e2e", "tessaravine_x_helper")
SETTINGS = os.path.join(os.environ["XDG_CONFIG_HOME"], f"Tessaravine-{INSTANCE}", "settings.json")
# A chord of the settings for the history dialog, which has none by default.
HISTORY_KEY = "ctrl+alt+y"

RECT = """
    const box = document.querySelector(arguments[0])?.getBoundingClientRect();
    return box && box.width > 0 ? [box.left, box.top, box.width, box.height] : null;
"""

LISTEN_POINTER = """
    document.addEventListener('pointermove', (event) => { window.__testPointer = [event.clientX, event.clientY]; },
                              {capture: true});
"""

SHELL_CALL = """
    const done = arguments[arguments.length - 1];
    window.tessaravine.shellCall(arguments[0], arguments[1])
        .then((result) => done({result}), (error) => done({error: error.message}));
"""

session = None
window = None
paths = {}
# Where the page's (0, 0) stands relative to the window's top left corner (below the menu bar).
view_offset = None


def waited(condition, what):
    """`wait_until` with the program's log in its failure."""
    return wait_until(condition, lambda: f"{what() if callable(what) else what}; the log:\n{session.log.text()}")


def geometry():
    fields = dict(line.split("=", 1) for line in xdotool("getwindowgeometry", "--shell", window).split())
    return int(fields["X"]), int(fields["Y"]), int(fields["WIDTH"]), int(fields["HEIGHT"])


def measure_view_offset():
    """One real pointer move, as the page saw it."""
    global view_offset
    x, y, width, height = geometry()
    session.execute(LISTEN_POINTER)
    xdotool("mousemove", "--sync", x + width // 2 - 7, y + height // 2 - 5)
    time.sleep(0.3)
    session.execute("window.__testPointer = null;")
    screen = (x + width // 2, y + height // 2)
    xdotool("mousemove", "--sync", *screen)
    client = waited(lambda: session.execute("return window.__testPointer;"), "the page saw no pointer move")
    view_offset = (screen[0] - x - round(client[0]), screen[1] - y - round(client[1]))


def on_screen(selector, across=0.5, down=0.5):
    """A point of the element on the screen, at the given fractions of its box."""
    box = waited(lambda: session.execute(RECT, selector), f"no {selector} in the page")
    x, y = geometry()[0:2]
    return x + view_offset[0] + round(box[0] + box[2] * across), y + view_offset[1] + round(box[1] + box[3] * down)


def drag_files_to(point, *files):
    """Drags the files from the X helper's window (the screen's top left) to `point` with the
    real pointer, as from a file manager."""
    source = subprocess.Popen([HELPER, "drag", *files])
    try:
        find_window("Drag source", pid=source.pid)
        xdotool("mousemove", "--sync", 40, 40)
        time.sleep(0.2)
        xdotool("mousedown", 1)
        time.sleep(0.2)
        steps = 16
        for step in range(1, steps + 1):
            xdotool("mousemove", 40 + (point[0] - 40) * step // steps, 40 + (point[1] - 40) * step // steps)
            time.sleep(0.05)
        time.sleep(0.3)
        xdotool("mouseup", 1)
    finally:
        time.sleep(0.5)
        source.terminate()
        source.wait(10)


def make_file(name, text):
    path = os.path.join(WORK, name)
    with open(path, "w", encoding="utf-8") as out:
        out.write(text)
    paths[name] = path
    return path


def read(name):
    with open(paths[name], encoding="utf-8") as source:
        return source.read()


def count(pattern):
    return sum(1 for line in session.log.lines if re.search(pattern, line))


def active_tab():
    return session.execute("return window.tessaravine.ui.tabs.activeTabId;")


def tab_of(name):
    tabs = session.execute("return window.tessaravine.ui.tabs.list().map((t) => [t.tabId, t.path]);")
    return next((tab for tab, path in tabs if path == paths[name]), None)


def layout():
    return session.execute("return window.tessaravine.ui.tabs.layout;")


def doc_text(tab):
    return session.execute("const v = window.tessaravine.docs.get(arguments[0]); return v ? v.text : null;", tab)


def stored_settings():
    try:
        with open(SETTINGS, encoding="utf-8") as stored:
            return json.load(stored)
    except (OSError, ValueError):
        return None


def test_the_window_opens_with_three_tabs():
    global session, window
    write_settings({"keymap": {"agentHistory": HISTORY_KEY}}, instance=INSTANCE)
    files = [make_file("a.md", "word here\n"), make_file("b.md", "# B\n"), make_file("c.md", "# C\n")]
    session = Session(f"--instance={INSTANCE}", *files, hooks=("page",))
    waited(lambda: session.execute("return window.tessaravine ? window.tessaravine.ui.tabs.list().length : 0;")
               == 3, "the page has not got the three tabs")
    window = find_window("Tessaravine", log=session.log.text)
    measure_view_offset()


def test_the_tab_keys_wrap_at_both_ends():
    # The page's title bar takes the tab keys first and shows the tab itself.
    press_keys(window, "ctrl+9")
    waited(lambda: active_tab() == "t3", "ctrl+9 did not show the last tab")
    press_keys(window, "ctrl+1")
    waited(lambda: active_tab() == "t1", "ctrl+1 did not show the first tab")
    press_keys(window, "ctrl+shift+Tab")
    waited(lambda: active_tab() == "t3", "ctrl+shift+Tab on the first tab did not show the last")
    press_keys(window, "ctrl+Tab")
    waited(lambda: active_tab() == "t1", "ctrl+Tab on the last tab did not show the first")
    # Taken by the page, none of them reached the menu's accelerators as well.
    time.sleep(0.3)
    assert count(r"Menu: action:") == 0, session.log.text()


def test_ctrl_b_bolds_the_word_at_the_caret_in_the_page_alone():
    before = count(r"^\[INFO\] Work: shortcut ran on")
    session.execute("window.tessaravine.docs.get('t1').view.focus();")
    press_keys(window, "ctrl+Home", "Right", "Right")
    press_keys(window, "ctrl+b")
    waited(lambda: doc_text("t1") == "**word** here\n", lambda: f"ctrl+b did not bold the word ({doc_text('t1')!r})")
    time.sleep(0.3)
    assert count(r"^\[INFO\] Work: shortcut ran on") == before, session.log.text()
    assert count(r'Action "bold"') == 0 and count(r"Menu: action:bold") == 0, session.log.text()


def test_ctrl_s_saves_once():
    press_keys(window, "ctrl+s")
    waited(lambda: read("a.md") == "**word** here\n", "ctrl+s did not save the file")
    time.sleep(0.5)
    assert count(r'^\[INFO\] Action "save" ran on') == 1, session.log.text()
    assert count(r'^\[INFO\] Action "save" ran on tessaravine-work$') == 1, session.log.text()
    assert count(r"Menu: action:save") == 0, session.log.text()


def test_ctrl_s_saves_through_the_menu_while_the_history_dialog_leaves_it_to_the_window():
    press_keys(window, HISTORY_KEY)
    waited(lambda: session.execute("return !!document.querySelector('.tv-history');"),
               "the history key did not open the history dialog")
    # Typed before the dialog opened would not count: the file on disk and the view agree now.
    press_keys(window, "ctrl+s")
    session.log.wait_for_line(r'^\[INFO\] Action "save" ran on tessaravine-menu-action$')
    time.sleep(0.5)
    assert count(r"^\[INFO\] Menu: action:save$") == 1, session.log.text()
    assert count(r'^\[INFO\] Action "save" ran on') == 2, session.log.text()
    press_keys(window, "Escape")
    waited(lambda: session.execute("return !document.querySelector('.tv-history');"),
               "the history dialog did not close")


def test_ctrl_plus_raises_the_zoom_in_settings_json():
    zoom = (stored_settings() or {}).get("zoom", 1.0)
    press_keys(window, "ctrl+plus")
    waited(lambda: (stored_settings() or {}).get("zoom") == round(zoom + 0.1, 1),
               "settings.json did not get the higher zoom")
    assert count(r'^\[INFO\] Action "zoomIn" ran on tessaravine-work$') == 1, session.log.text()


def test_a_file_dragged_onto_the_right_pane_opens_there():
    assert session.execute_async(SHELL_CALL, "paneMoveTab", {"tabId": "t2", "paneId": "p1", "side": "right"}) \
        == {"result": {"ok": True}}
    tree = waited(lambda: (layout() or {}).get("type") == "split" and layout(), "the page got no second pane")
    left, right = (child["id"] for child in tree["children"])
    # Left alone, the drop would open in the focused pane.
    assert session.execute_async(SHELL_CALL, "paneFocus", {"paneId": left}) == {"result": {"ok": True}}
    dropped = make_file("dropped right.md", "# Right\n")
    drag_files_to(on_screen(f'.tv-pane[data-pane="{right}"] .tv-pane-body'), dropped)
    tab = waited(lambda: tab_of("dropped right.md"), "the dropped file did not open")
    panes = {child["id"]: child["tabIds"] for child in waited(
        lambda: tab in json.dumps(layout()) and layout(), "the layout does not hold the dropped tab")["children"]}
    assert panes[right] == ["t2", tab] and tab not in panes[left], panes
    waited(lambda: active_tab() == tab, "the dropped file is not shown")
    # The page placed the drop; the timer found it taken and opened nothing a second time.
    time.sleep(0.8)
    assert count(r"^\[INFO\] Drop d1 opened") == 1, session.log.text()


def test_a_file_dropped_on_a_tab_strip_lands_at_that_place():
    tree = layout()
    left = tree["children"][0]
    assert left["tabIds"] == ["t1", "t3"], tree
    dropped = make_file("dropped between.md", "# Between\n")
    # The left part of the second tab: the place before it.
    drag_files_to(on_screen('.tv-tab[data-tab="t3"]', across=0.2), dropped)
    tab = waited(lambda: tab_of("dropped between.md"), "the dropped file did not open")
    waited(lambda: layout()["children"][0]["tabIds"] == ["t1", tab, "t3"],
               lambda: f"the dropped tab is not between the two ({layout()})")


def test_the_program_ends_with_the_session():
    session.close()


run_tests(globals())
