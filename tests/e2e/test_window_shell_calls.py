"""The page's shell calls of the window, the tabs and the panes with the real program under a
window manager: a real press and a move drag or resize the window, the close goes through the quit
road and keeps the tabs, a new tab order and a second pane reach settings.json and come back at
the next start, and another X client's copy is read back with its HTML.

The press and the pointer are real X input (xdotool); the shell calls are sent from the page
through WebDriver's script run, as the page's own controls send them."""

import json
import os
import stat
import subprocess
import time

from tvtest import APP, BUILD_DIR, START_TIMEOUT, WORK, find_window, run_tests
from webdriver import Session

INSTANCE = "window-calls"
X_HELPER = os.path.join(BUILD_DIR, "tests", "e2e", "tessaravine_x_helper")
SETTINGS = os.path.join(os.environ["XDG_CONFIG_HOME"], f"Tessaravine-{INSTANCE}", "settings.json")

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


def start_window_manager():
    manager = subprocess.Popen(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_until(lambda: "window id" in subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                                                     capture_output=True, text=True).stdout,
               "the window manager did not start")
    return manager


def wait_until(condition, what, timeout=START_TIMEOUT):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.1)
    raise AssertionError(f"{what} within {timeout} s")


def xdotool(*args):
    return subprocess.run(["xdotool", *args], check=True, capture_output=True, text=True, timeout=10).stdout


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


def drag_with_real_pointer(start, end, call):
    """Presses the first button at `start`, sends the shell call while it is down, moves to `end`
    in steps and lets go."""
    xdotool("mousemove", "--sync", str(start[0]), str(start[1]))
    xdotool("mousedown", "1")
    try:
        assert shell_call("windowCommand", call) == {"result": {"ok": True}}
        steps = 10
        for i in range(1, steps + 1):
            x = start[0] + (end[0] - start[0]) * i // steps
            y = start[1] + (end[1] - start[1]) * i // steps
            xdotool("mousemove", str(x), str(y))
            time.sleep(0.03)
    finally:
        xdotool("mouseup", "1")


manager = start_window_manager()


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


def test_a_press_and_start_drag_move_the_window_with_the_pointer():
    x, y, width, height = geometry()
    drag_with_real_pointer((x + 300, y + height // 2), (x + 420, y + height // 2 + 70), {"action": "startDrag"})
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


def test_a_press_at_the_right_edge_and_start_resize_make_the_window_wider():
    x, y, width, height = geometry()
    drag_with_real_pointer((x + width - 2, y + height // 2), (x + width + 148, y + height // 2),
                           {"action": "startResize", "edge": "e"})
    wider = wait_until(lambda: geometry()[2] > width + 100 and geometry(), "the window did not grow")
    assert wider[0:2] == (x, y) and wider[3] == height, wider


def test_a_resize_needs_an_edge_and_an_unknown_action_is_named():
    assert shell_call("windowCommand", {"action": "startResize", "edge": "east"}) == {
        "error": "Parameter edge must be n, ne, e, se, s, sw, w, or nw."}
    assert shell_call("windowCommand", {"action": "toggle"}) == {"error": 'Unknown window action "toggle".'}


def test_a_new_tab_order_reaches_the_page_and_settings_json():
    assert shell_call("tabOrder", {"order": ["t3", "t1", "t2"], "activeTabId": "t1"}) == {"result": {"ok": True}}
    order = [paths[2], paths[0], paths[1]]
    wait_until(lambda: session.execute("return window.tessaravine.ui.tabs.list().map((tab) => tab.path);") == order,
               "the page did not get the new order")
    assert session.execute("return window.tessaravine.ui.tabs.activeTabId;") == "t1"
    wait_until(lambda: (stored_settings() or {}).get("tabs") == order, "settings.json did not get the new order")


def test_a_tab_moved_onto_a_side_makes_a_second_pane_in_settings_json():
    assert shell_call("paneMoveTab", {"tabId": "t2", "paneId": "p1", "side": "right"}) == {"result": {"ok": True}}
    layout = wait_until(lambda: session.execute("return window.tessaravine.ui.tabs.layout;")["type"] == "split"
                        and session.execute("return window.tessaravine.ui.tabs.layout;"),
                        "the page got no split")
    assert [child["tabIds"] for child in layout["children"]] == [["t3", "t1"], ["t2"]], layout

    def stored_split():
        windows = (stored_settings() or {}).get("windows") or [{}]
        return windows[0].get("layout", {}).get("type") == "split" and windows[0]["layout"]

    stored = wait_until(stored_split, "settings.json got no second pane")
    assert [child["tabs"] for child in stored["children"]] == [[paths[2], paths[0]], [paths[1]]], stored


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


def test_close_goes_through_the_quit_road_and_ends_with_status_zero():
    session.execute("window.tessaravine.shellCall('windowCommand', {action: 'close'}); return true;")
    wait_until(lambda: os.path.exists(STATUS) and open(STATUS, encoding="utf-8").read().strip(),
               "the program did not end")
    with open(STATUS, encoding="utf-8") as status:
        assert status.read().strip() == "0", session.log.text()
    session.close()


def test_the_next_start_brings_back_the_tabs_in_their_order_and_panes():
    with Session(f"--instance={INSTANCE}", hooks=("page",)) as again:
        assert again.execute_async(WAIT_FOR_TABS, 3) == [paths[2], paths[0], paths[1]]
        layout = again.execute("return window.tessaravine.ui.tabs.layout;")
        tabs = again.execute("return Object.fromEntries(window.tessaravine.ui.tabs.list().map((t) => [t.tabId, t.path]));")
        assert layout["type"] == "split", layout
        assert [[tabs[tab] for tab in child["tabIds"]] for child in layout["children"]] == [
            [paths[2], paths[0]], [paths[1]]], layout


run_tests(globals())
