"""The menu bar, the window's events and the application's run events with the real program:
accelerators pressed as real X keys, the window closed as a window manager closes it, SIGTERM,
files handed over by the desktop, and a file dragged onto the window with the real pointer."""

import json
import os
import re
import signal
import subprocess
import time

from tvtest import App, BUILD_DIR, FIXTURES, WORK, find_window, press_keys, run_tests
from webdriver import Session

HELPER = os.path.join(BUILD_DIR, "tests", "e2e", "tessaravine_x_helper")
CONNECTED = r"^\[INFO\] The page connected\.$"
QUIT_WORK = r"^\[INFO\] Quit work on tessaravine-exit$"
# A page that never connects to the host.
UNREADY_PAGE = os.path.join(FIXTURES, "window")


def make_file(name, text="# Notes\n"):
    path = os.path.join(WORK, name)
    with open(path, "w", encoding="utf-8") as out:
        out.write(text)
    return path


def file_url(path):
    return "file://" + path.replace(" ", "%20")


def started_app(*args, env=None, hooks=("page",)):
    app = App(*args, hooks=hooks, env=env).start()
    app.wait_for_line(CONNECTED)
    return app


def count(app, pattern):
    return sum(1 for line in app.lines if re.search(pattern, line))


def test_accelerators_act_at_once_while_no_page_is_ready():
    # A page that never connects: the menu's keys cannot wait for it.
    app = App(hooks=("page",), assets=UNREADY_PAGE).start()
    try:
        window = app.window_id()
        # The bar is built on its own thread after the window shows: press until it is there.
        for _ in range(50):
            press_keys(window, "ctrl+b")
            if app.has_line(r"^\[INFO\] Menu: action:bold$"):
                break
            time.sleep(0.1)
        app.wait_for_line(r'^\[INFO\] Action "bold" ran on tessaravine-menu-action$')
        keys = [
            ("ctrl+shift+s", "saveAs"),
            ("ctrl+Tab", "nextTab"),
            ("ctrl+shift+Tab", "previousTab"),
            ("ctrl+shift+1", "heading1"),
            ("ctrl+shift+8", "bulletList"),
            ("ctrl+shift+period", "quote"),
            ("ctrl+equal", "zoomIn"),
            ("ctrl+alt+Left", "widthNarrower"),
            ("ctrl+comma", "settings"),
        ]
        for key, action in keys:
            press_keys(window, key)
            if action == "saveAs":
                # Save As waits for the editor's text, which a page that never connects does not
                # give: its menu event is what acts at once.
                app.wait_for_line(rf"^\[INFO\] Menu: action:{action}$", timeout=5)
                continue
            app.wait_for_line(rf'^\[INFO\] Action "{action}" ran on tessaravine-menu-action$', timeout=5)
        # The quit item's key takes the quit path.
        press_keys(window, "ctrl+q")
        assert app.wait_exit() == 0, app.log_text()
        assert app.has_line(r"^\[INFO\] Menu: quit$"), app.log_text()
        assert count(app, QUIT_WORK) == 1, app.log_text()
        for _, action in [("ctrl+b", "bold"), *keys]:
            assert count(app, rf"^\[INFO\] Menu: action:{action}$") == 1, (action, app.log_text())
    finally:
        app.stop()


# Records, in the page, each key press with whether the page took it (its default prevented). It
# listens on the window in the capture phase after the page's own handler, so it sees its verdict.
WATCH_KEYS = """
    window.__keys = [];
    window.addEventListener('keydown', (e) => window.__keys.push([e.key, e.defaultPrevented]), true);
"""


def keys_taken(session):
    return [key for key in session.execute("return window.__keys;") if key[0] not in ("Control", "Shift")]


def test_a_ready_page_takes_its_keys_first_and_leaves_the_rest_to_the_menu():
    with Session(hooks=("page",)) as session:
        session.log.wait_for_line(CONNECTED)
        window = find_window("Tessaravine", log=session.log.text)
        session.execute(WATCH_KEYS)
        # The page is ready once its keys go to it: find is the page's own.
        for _ in range(50):
            press_keys(window, "ctrl+f")
            if keys_taken(session):
                break
            time.sleep(0.1)
        assert keys_taken(session)[0] == ["f", True], keys_taken(session)
        # A chord the page does not know comes back to the window's menu: quit, which ends the
        # program, so the page is asked first.
        time.sleep(0.3)
        assert not session.log.has_line(r"Menu: action:find"), session.log.text()
        press_keys(window, "ctrl+q")
        session.log.wait_for_line(QUIT_WORK)
        assert session.log.has_line(r"^\[INFO\] Menu: quit$"), session.log.text()


def test_closing_the_window_runs_the_quit_work_once_and_ends_the_process():
    app = started_app()
    try:
        window = app.window_id()
        # Two clicks on the close button in a row.
        subprocess.run([HELPER, "close", window, "2"], check=True, timeout=10)
        assert app.wait_exit() == 0, app.log_text()
        assert count(app, r"^\[INFO\] Window: CloseRequested$") == 2, app.log_text()
        assert count(app, QUIT_WORK) == 1, app.log_text()
        # The window stayed until the process ended: it was never destroyed.
        assert not app.has_line(r"Window: Destroyed"), app.log_text()
    finally:
        app.stop()


def test_the_pages_window_close_asks_to_close_as_the_window_manager_does():
    app = App(hooks=("page",), assets=os.path.join(FIXTURES, "close")).start()
    try:
        app.wait_for_line(r"^\[INFO\] Page: closing the window$")
        assert app.wait_exit() == 0, app.log_text()
        assert count(app, r"^\[INFO\] Window: CloseRequested$") == 1, app.log_text()
        assert count(app, QUIT_WORK) == 1, app.log_text()
        assert not app.has_line(r"Window: Destroyed"), app.log_text()
    finally:
        app.stop()


def test_sigterm_asks_to_quit_without_a_code_and_takes_the_quit_path():
    app = started_app()
    try:
        app.signal(signal.SIGTERM)
        assert app.wait_exit() == 0, app.log_text()
        app.wait_for_line(r"^\[INFO\] Received SIGTERM; asking the application to quit\.$")
        assert count(app, QUIT_WORK) == 1, app.log_text()
    finally:
        app.stop()


def test_files_handed_over_before_the_setup_are_opened_by_it():
    first = make_file("handed over.md")
    second = make_file("second.txt", "plain\n")
    start = make_file("start.md")
    urls = "\n".join([file_url(first), "https://example.com/page", file_url(second)])
    app = started_app(start, env={"TESSARAVINE_TEST_OPEN": urls}, hooks=("page", "workspace"))
    try:
        app.wait_for_line(r"^\[INFO\] Open event with 3 files, before the setup\.$")
        # The setup opens them after the files of the command line.
        workspace = json.loads(app.wait_for_line(r"^\[INFO\] Workspace: (.*)$").group(1))
        assert workspace["tabs"] == [start, first, second], workspace
    finally:
        app.stop()


def make_odd_pair(stem):
    """A file whose name holds the byte FF, which is not UTF-8, and the file that the name
    would be if that byte were read as U+FFFD."""
    odd = os.path.join(os.fsencode(WORK), os.fsencode(stem) + b"\xff.md")
    with open(odd, "wb") as out:
        out.write(b"# Odd\n")
    return odd, make_file(stem + "\ufffd.md", "# Replaced\n")


def test_a_handed_over_name_that_is_not_utf8_is_skipped_not_read_as_another_file():
    odd, replaced = make_odd_pair("handed notes")
    start = make_file("start.md")
    url = file_url(WORK + "/handed notes") + "%FF.md"
    app = started_app(start, env={"TESSARAVINE_TEST_OPEN": url}, hooks=("page", "workspace"))
    try:
        workspace = json.loads(app.wait_for_line(r"^\[INFO\] Workspace: (.*)$").group(1))
        # The tabs of earlier tests come back too; the replaced name is not among them.
        assert start in workspace["tabs"] and replaced not in workspace["tabs"], workspace
        # The open event came before the setup, and so did its warning.
        assert app.has_line("^" + re.escape(f"[WARN] The opened file {replaced} is not valid UTF-8 and is skipped.")
                            + "$"), app.log_text()
    finally:
        app.stop()


def test_files_handed_over_while_the_application_runs_open_at_once():
    path = make_file("later.md")
    with Session(hooks=("page",)) as session:
        assert session.invoke("test_hook", {"action": "open", "urls": [file_url(path), "https://example.com/"]}) \
            == ("ok", None)
        session.log.wait_for_line(r"^\[INFO\] Open event with 2 files, app ready\.$")
        session.log.wait_for_line(rf"^\[INFO\] Opened on tessaravine-open-from-system: {path}$")
        before = len(session.log.lines)
        assert session.invoke("test_hook", {"action": "open", "urls": ["https://example.com/"]}) == ("ok", None)
        session.log.wait_for_line(r"^\[INFO\] Open event with 1 files, app ready\.$", after=before)
        time.sleep(0.3)
        assert not any("Opened on" in line for line in session.log.lines[before:]), session.log.text()


def drag_onto(window, *paths):
    """Drags the paths from the helper's window onto the middle of `window` with the pointer."""
    source = subprocess.Popen([HELPER, "drag", *paths])
    try:
        find_window("Drag source", pid=source.pid)
        geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], capture_output=True,
                                  text=True, check=True).stdout
        values = dict(line.split("=") for line in geometry.split())
        target_x = int(values["X"]) + int(values["WIDTH"]) // 2
        target_y = int(values["Y"]) + int(values["HEIGHT"]) // 2
        xdo = lambda *args: subprocess.run(["xdotool", *map(str, args)], check=True, timeout=10)
        xdo("mousemove", 40, 40)
        time.sleep(0.2)
        xdo("mousedown", 1)
        time.sleep(0.2)
        steps = 12
        for step in range(1, steps + 1):
            xdo("mousemove", 40 + (target_x - 40) * step // steps, 40 + (target_y - 40) * step // steps)
            time.sleep(0.05)
        time.sleep(0.3)
        xdo("mouseup", 1)
        return target_x, target_y
    finally:
        time.sleep(0.5)
        source.terminate()
        source.wait(10)


def test_a_dropped_file_reaches_the_shell_with_its_path_and_the_page_stays():
    notes = make_file("dropped notes.md")
    folder = os.path.join(WORK, "a folder")
    os.makedirs(folder, exist_ok=True)
    app = started_app()
    try:
        window = app.window_id()
        drag_onto(window, notes, folder)
        match = app.wait_for_line(rf"^\[INFO\] Drop d1: {notes} at ([0-9.]+),([0-9.]+)$")
        assert float(match.group(1)) > 0 and float(match.group(2)) > 0, match.group(0)
        # Nobody placed the drop: half a second later it opens in the focused pane.
        app.wait_for_line(rf"^\[INFO\] Drop d1 opened: {notes}$")
        # A folder alone opens nothing.
        drag_onto(window, folder)
        app.wait_for_line(r"^\[INFO\] Window: DragDrop 1$")
        time.sleep(0.8)
        assert not app.has_line(r"Drop d2"), app.log_text()
        # The web view never saw the drops: it did not try to show the files, and the page that
        # connected at the start is still the one there.
        assert not app.has_line(r"Navigation refused"), app.log_text()
        assert count(app, CONNECTED) == 1, app.log_text()
    finally:
        app.stop()


def test_a_dropped_name_that_is_not_utf8_is_skipped_not_read_as_another_file():
    odd, replaced = make_odd_pair("dropped notes")
    app = started_app()
    try:
        drag_onto(app.window_id(), odd)
        app.wait_for_line(r"^\[INFO\] Window: DragDrop 1$")
        time.sleep(0.8)
        assert not app.has_line(r"Drop d1"), app.log_text()
        assert app.has_line("^" + re.escape(f"[WARN] The dropped file {replaced} is not valid UTF-8 and is skipped.")
                            + "$"), app.log_text()
    finally:
        app.stop()


run_tests(globals())
