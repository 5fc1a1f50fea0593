"""The page's shell calls of the window, the tabs and the panes with the real program under a
window manager: a real press and a move drag or resize the window, the close goes through the quit
road and keeps the tabs, a new tab order and a second pane reach settings.json and come back at
the next start, and another X client's copy is read back with its HTML.

The press and the pointer are real X input (xdotool), on the page's title bar and tabs where the
page's controls make the calls; the calls that no control of the page makes from a real press
yet (a resize from an edge, the close) are sent through WebDriver's script run."""

import json
import os
import stat
import subprocess
import time

from tvtest import (APP, BUILD_DIR, START_TIMEOUT, WORK, find_window, run_tests, start_window_manager, wait_until,
                    xdotool)
from webdriver import Session

INSTANCE = "window-calls"
X_HELPER = os.path.join(BUILD_DIR, "tests", "e2e", "tessaravine_x_helper")
SETTINGS = os.path.join(os.environ["XDG_CONFIG_HOME"], f"Tessaravine-{INSTANCE}", "settings.json")

# The desktop's handler of https links: a script that writes down the arguments it was given.
OPENED = os.path.join(WORK, "opened-links")
RECORDER = os.path.join(WORK, "record-link")

# The program run by a script that keeps its exit status, since WebKitWebDriver starts it.
STATUS = os.path.join(WORK, "exit-status")
WRAPPER = os.path.join(WORK, "run-and-keep-status.sh")

WAIT_FOR_TABS = """
    const done = arguments[arguments.length - 1];
    const want = arguments[0];
    const deadline = Date.now() + 10000;
    (function poll() {
        const debug = window.tessaravine;
        const tabs = debug ? debug.ui.tabs.list() : [];
        if (tabs.length === want) done(tabs.map((tab) => tab.path));
        else if (Date.now() > deadline) done(null);
        else setTimeout(poll, 20);
    })();
"""

SHELL_CALL = """
    const done = arguments[arguments.length - 1];
    window.tessaravine.shellCall(arguments[0], arguments[1])
        .then((result) => done({result}), (error) => done({error: error.message}));
"""

session = None
window = None
paths = []


def geometry():
    """The window's position and size on the screen: x, y, width, height."""
    fields = dict(line.split("=", 1) for line in xdotool("getwindowgeometry", "--shell", window).split())
    return int(fields["X"]), int(fields["Y"]), int(fields["WIDTH"]), int(fields["HEIGHT"])


def near(got, want, slack=3):
    return all(abs(a - b) <= slack for a, b in zip(got, want))


def shell_call(method, params=None):
    return session.execute_async(SHELL_CALL, method, params or {})


def stored_settings():
    try:
        with open(SETTINGS, encoding="utf-8") as stored:
            return json.load(stored)
    except (OSError, ValueError):
        return None


def drag_with_real_pointer(start, end, call=None):
    """Presses the first button at `start`, sends the shell call while it is down (unless the
    page's own element under the press sends it), moves to `end` in steps and lets go."""
    xdotool("mousemove", "--sync", str(start[0]), str(start[1]))
    xdotool("mousedown", "1")
    try:
        if call is not None:
            assert shell_call("windowCommand", call) == {"result": {"ok": True}}
        steps = 10
        for i in range(1, steps + 1):
            x = start[0] + (end[0] - start[0]) * i // steps
            y = start[1] + (end[1] - start[1]) * i // steps
            xdotool("mousemove", str(x), str(y))
            time.sleep(0.03)
    finally:
        xdotool("mouseup", "1")


def install_link_recorder():
    with open(RECORDER, "w", encoding="utf-8") as script:
        # Written whole and then renamed, so the test never reads the count without the link.
        script.write(f'#!/bin/sh\n{{ echo "$#"; for a in "$@"; do printf "%s\\n" "$a"; done; }} > "{OPENED}.part"'
                     f' && mv "{OPENED}.part" "{OPENED}"\n')
    os.chmod(RECORDER, os.stat(RECORDER).st_mode | stat.S_IXUSR)
    applications = os.path.join(os.environ["XDG_DATA_HOME"], "applications")
    os.makedirs(applications, exist_ok=True)
    with open(os.path.join(applications, "record-link.desktop"), "w", encoding="utf-8") as entry:
        entry.write("[Desktop Entry]\nType=Application\nName=Record link\n"
                    f"Exec={RECORDER} %u\nMimeType=x-scheme-handler/https;\n")
    os.makedirs(os.environ["XDG_CONFIG_HOME"], exist_ok=True)
    with open(os.path.join(os.environ["XDG_CONFIG_HOME"], "mimeapps.list"), "w", encoding="utf-8") as defaults:
        defaults.write("[Default Applications]\nx-scheme-handler/https=record-link.desktop\n")


RECT = """
    const box = document.querySelector(arguments[0])?.getBoundingClientRect();
    return box ? [box.left, box.top, box.width, box.height] : null;
"""

LISTEN_POINTER = """
    document.addEventListener('pointermove', (event) => { window.__testPointer = [event.clientX, event.clientY]; },
                              {capture: true});
"""

# Where the page's (0, 0) stands relative to the window's top left corner (below the menu bar).
view_offset = None


def measure_view_offset():
    """One real pointer move, as the page saw it."""
    global view_offset
    x, y, width, height = geometry()
    session.execute(LISTEN_POINTER)
    xdotool("mousemove", "--sync", str(x + width // 2 - 7), str(y + height // 2 - 5))
    time.sleep(0.3)
    session.execute("window.__testPointer = null;")
    screen = (x + width // 2, y + height // 2)
    xdotool("mousemove", "--sync", str(screen[0]), str(screen[1]))
    client = wait_until(lambda: session.execute("return window.__testPointer;"), "the page saw no pointer move")
    view_offset = (screen[0] - x - round(client[0]), screen[1] - y - round(client[1]))


def on_screen(selector, across=0.5, down=0.5):
    """A point of the element on the screen, at the given fractions of its box."""
    box = wait_until(lambda: session.execute(RECT, selector), f"no {selector} in the page")
    x, y = geometry()[0:2]
    return x + view_offset[0] + round(box[0] + box[2] * across), y + view_offset[1] + round(box[1] + box[3] * down)


def real_drag(start, end, steps=12):
    xdotool("mousemove", "--sync", str(start[0]), str(start[1]))
    xdotool("mousedown", "1")
    try:
        for i in range(1, steps + 1):
            xdotool("mousemove", str(start[0] + (end[0] - start[0]) * i // steps),
                    str(start[1] + (end[1] - start[1]) * i // steps))
            time.sleep(0.03)
    finally:
        xdotool("mouseup", "1")


def page_tabs():
    return session.execute("return window.tessaravine.ui.tabs.list().map((tab) => tab.path);")


manager = start_window_manager()
install_link_recorder()


def test_the_window_opens_with_three_tabs():
    global session, window
    with open(WRAPPER, "w", encoding="utf-8") as script:
        script.write(f'#!/bin/sh\n"{APP}" "$@"\necho $? > "{STATUS}"\n')
    os.chmod(WRAPPER, os.stat(WRAPPER).st_mode | stat.S_IXUSR)
    for name in ("a.md", "b.md", "c.md"):
        path = os.path.join(WORK, name)
        with open(path, "w", encoding="utf-8") as out:
            out.write(f"# {name}\n")
        paths.append(path)
    session = Session(f"--instance={INSTANCE}", *paths, hooks=("page",), binary=WRAPPER)
    assert session.execute_async(WAIT_FOR_TABS, 3) == paths
    window = find_window("Tessaravine", log=session.log.text)
    # A size that leaves room on the screen to move into and to grow.
    xdotool("windowsize", "--sync", window, "800", "500")
    xdotool("windowmove", "--sync", window, "100", "100")
    wait_until(lambda: geometry() == (100, 100, 800, 500), "the window did not take its test place")
    measure_view_offset()


def test_a_press_on_the_title_bar_and_a_move_drag_the_window():
    x, y, width, height = geometry()
    start = on_screen(".tv-chrome .tv-drag")
    real_drag(start, (start[0] + 120, start[1] + 70))
    moved = wait_until(lambda: near(geometry()[0:2], (x + 120, y + 70)) and geometry(),
                       "the window did not follow the pointer")
    assert moved[2:] == (width, height), moved


def test_a_drag_asked_for_after_the_button_came_up_moves_nothing():
    x, y, width, height = geometry()
    xdotool("mousemove", "--sync", str(x + 250), str(y + height // 2 - 20))
    xdotool("click", "1")
    assert shell_call("windowCommand", {"action": "startDrag"}) == {"result": {"ok": True}}
    session.log.wait_for_line(r"^\[WARN\] Window command startDrag failed: No pointer button is down on the window\.$")
    xdotool("mousemove", "--sync", str(x + 400), str(y + height // 2 + 60))
    time.sleep(0.3)
    assert geometry() == (x, y, width, height)


def test_a_press_on_the_right_edge_and_a_move_make_the_window_wider():
    x, y, width, height = geometry()
    # The page draws its own edges around the undecorated window: the press on the right one
    # sends startResize with edge "e" itself.
    drag_with_real_pointer((x + width - 2, y + height // 2), (x + width + 148, y + height // 2))
    wider = wait_until(lambda: geometry()[2] > width + 100 and geometry(), "the window did not grow")
    assert wider[0:2] == (x, y) and wider[3] == height, wider


def test_a_resize_needs_an_edge_and_an_unknown_action_is_named():
    assert shell_call("windowCommand", {"action": "startResize", "edge": "east"}) == {
        "error": "Parameter edge must be n, ne, e, se, s, sw, w, or nw."}
    assert shell_call("windowCommand", {"action": "toggle"}) == {"error": 'Unknown window action "toggle".'}


def test_a_new_tab_order_reaches_the_page_and_settings_json():
    assert shell_call("tabOrder", {"order": ["t3", "t1", "t2"], "activeTabId": "t1"}) == {"result": {"ok": True}}
    order = [paths[2], paths[0], paths[1]]
    wait_until(lambda: page_tabs() == order, "the page did not get the new order")
    assert session.execute("return window.tessaravine.ui.tabs.activeTabId;") == "t1"
    wait_until(lambda: (stored_settings() or {}).get("tabs") == order, "settings.json did not get the new order")


def test_a_tab_dragged_to_the_end_of_its_strip_changes_the_tab_state_and_settings_json():
    # After the window manager's move and resize above: the page must have heard of the release it
    # never saw, else it raises no pointerdown again and no tab can be dragged.
    # The strip stands c, a, b after the tab order above.
    start = on_screen('.tv-chrome .tv-tab[data-tab="t3"]')
    end = on_screen('.tv-chrome .tv-tab[data-tab="t2"]', across=0.9)
    real_drag(start, end)
    order = [paths[0], paths[1], paths[2]]
    wait_until(lambda: page_tabs() == order, "the page did not get the new order")
    wait_until(lambda: (stored_settings() or {}).get("tabs") == order, "settings.json did not get the new order")


def test_a_tab_dragged_onto_its_panes_right_side_makes_a_second_pane_in_settings_json():
    start = on_screen('.tv-chrome .tv-tab[data-tab="t2"]')
    end = on_screen('.tv-pane[data-pane="p1"] .tv-pane-body', across=0.92)
    real_drag(start, end, steps=20)
    layout = wait_until(lambda: (session.execute("return window.tessaravine.ui.tabs.layout;") or {}).get("type")
                        == "split" and session.execute("return window.tessaravine.ui.tabs.layout;"),
                        "the page got no split")
    assert layout["dir"] == "row" and [child["tabIds"] for child in layout["children"]] == [["t1", "t3"], ["t2"]], layout

    def stored_split():
        windows = (stored_settings() or {}).get("windows") or [{}]
        return windows[0].get("layout", {}).get("type") == "split" and windows[0]["layout"]

    stored = wait_until(stored_split, "settings.json got no second pane")
    assert [child["tabs"] for child in stored["children"]] == [[paths[0], paths[2]], [paths[1]]], stored


def test_clipboard_read_gets_the_text_and_html_of_another_client():
    text = "Zwei Wörter"
    html = "<p>Zwei <b>Wörter</b> \U0001F600</p>"
    helper = subprocess.Popen([X_HELPER, "copy", text, html], stdout=subprocess.PIPE, text=True)
    try:
        assert helper.stdout.readline().strip() == "copied"
        assert shell_call("clipboardRead") == {"result": {"text": text, "html": html}}
    finally:
        helper.terminate()
        helper.wait(10)


def test_open_external_hands_the_link_to_the_desktop_as_one_argument():
    planted = os.path.join(WORK, "planted")
    target = f"https://example.org/a b;$(touch {planted})`touch {planted}`"
    assert shell_call("openExternal", {"target": target}) == {"result": {"ok": True}}
    wait_until(lambda: os.path.exists(OPENED) and open(OPENED, encoding="utf-8").read().endswith("\n"),
               "the desktop's handler got no link")
    with open(OPENED, encoding="utf-8") as opened:
        assert opened.read() == f"1\nhttps://example.org/a%20b;$(touch%20{planted})%60touch%20{planted}%60\n"
    assert not os.path.exists(planted)
    assert shell_call("openExternal", {"target": "http://example.org/"}) == {
        "error": "openExternal takes an https link or the language settings only."}


def test_close_goes_through_the_quit_road_and_ends_with_status_zero():
    session.execute("window.tessaravine.shellCall('windowCommand', {action: 'close'}); return true;")
    wait_until(lambda: os.path.exists(STATUS) and open(STATUS, encoding="utf-8").read().strip(),
               "the program did not end")
    with open(STATUS, encoding="utf-8") as status:
        assert status.read().strip() == "0", session.log.text()
    session.close()


def test_the_next_start_brings_back_the_tabs_in_their_order_and_panes():
    with Session(f"--instance={INSTANCE}", hooks=("page",)) as again:
        assert again.execute_async(WAIT_FOR_TABS, 3) == [paths[0], paths[2], paths[1]]
        layout = again.execute("return window.tessaravine.ui.tabs.layout;")
        tabs = again.execute("return Object.fromEntries(window.tessaravine.ui.tabs.list().map((t) => [t.tabId, t.path]));")
        assert layout["type"] == "split", layout
        assert [[tabs[tab] for tab in child["tabIds"]] for child in layout["children"]] == [
            [paths[0], paths[2]], [paths[1]]], layout


run_tests(globals())
