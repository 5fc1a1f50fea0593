"""Questions and messages in the real program: a native message while no page is ready, in-page
dialogs once it is, none left waiting after a reload, the save dialog that asks before it
replaces a file, and the window brought back by a second start."""

import os
import re
import subprocess
import time

from tvtest import (FIXTURES, START_TIMEOUT, WORK, App, ControlConnection, active_window, control_socket_path,
                    press_keys, run_program, run_tests, start_window_manager, wait_until, window_hidden)
from webdriver import Session

CONNECTED = r"^\[INFO\] The page connected\.$"
READY = r"^\[INFO\] Link: ready$"
NBSP = "\u00a0"
# A page that connects and never says ready.
HELD_PAGE = os.path.join(FIXTURES, "held")


def make_file(name, data):
    path = os.path.join(WORK, name)
    with open(path, "wb") as out:
        out.write(data)
    return path


def make_too_large(name):
    """60 MiB, sparse: refused by its size alone."""
    path = os.path.join(WORK, name)
    with open(path, "wb") as out:
        out.truncate(60 * 1024 * 1024)
    return path


def too_large_text(name):
    return f"{name} is 60{NBSP}MB. Tessaravine opens files up to 50{NBSP}MB."


def read_bytes(path):
    with open(path, "rb") as source:
        return source.read()


def control(instance, method, params):
    with ControlConnection(control_socket_path(instance)) as connection:
        return connection.call({"id": 1, "method": method, "params": params})


def visible_windows(pid, name=".*"):
    """The program's visible windows whose title matches `name` (both must hold: --all)."""
    return subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid), "--name", name],
                          capture_output=True, text=True).stdout.split()


def own_window(app, name):
    """The program's visible window titled exactly `name`, once it shows."""
    found = []
    wait_until(lambda: found.extend(visible_windows(app.process.pid, f"^{re.escape(name)}$")) or found,
               f"no window {name!r}: {app.log_text()}")
    return found[0]


def count(log, pattern):
    return sum(1 for line in log.lines if re.search(pattern, line))


def test_without_a_ready_page_cannot_open_is_a_native_message_that_ok_ends():
    big = make_too_large("big.md")
    with App("--instance=held", big, hooks=("page",), assets=HELD_PAGE) as app:
        app.wait_for_line(r"^\[INFO\] Page: held$")
        app.wait_for_line("^" + re.escape(f"[INFO] Message: Cannot open: {too_large_text('big.md')}") + "$")
        dialog = own_window(app, "Cannot open")
        assert not app.has_line(r"Dialog d\d+ asked"), app.log_text()
        press_keys(dialog, "Return")
        wait_until(lambda: not visible_windows(app.process.pid, "^Cannot open$"), "the message stayed")
        assert app.process.poll() is None


# The in-page dialog that shows, as [title, text, buttons], or null; waits a little for one.
SHOWN_DIALOG = """
    const done = arguments[arguments.length - 1];
    const want = arguments[0];
    const deadline = Date.now() + 10000;
    (function poll() {
        const dialog = document.querySelector('.tv-dialog-backdrop:not([hidden]) .tv-dialog');
        const found = dialog && [dialog.querySelector('.tv-dialog-title').textContent,
                                 dialog.querySelector('.tv-dialog-text').textContent,
                                 [...dialog.querySelectorAll('.tv-dialog-button')].map((b) => b.textContent)];
        if ((found !== null) === want || Date.now() > deadline) done(found);
        else setTimeout(poll, 20);
    })();
"""


def hand_over(session, path):
    """The desktop hands the file over, as a file manager's open does."""
    assert session.invoke("test_hook", {"action": "open", "urls": ["file://" + path]}) == ("ok", None)


def test_with_the_page_ready_messages_are_in_page_dialogs_and_a_reload_leaves_none_waiting():
    big = make_too_large("late.md")
    message = ["Cannot open", too_large_text("late.md"), ["OK"]]
    with Session("--instance=inpage", hooks=("page", "link")) as session:
        log = session.log
        log.wait_for_line(READY)
        hand_over(session, big)
        log.wait_for_line(r"^\[INFO\] Dialog d1 asked$")
        assert session.execute_async(SHOWN_DIALOG, True) == message
        assert not subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Cannot open$"],
                                  capture_output=True, text=True).stdout.strip(), "no native message"
        session.click(session.find(".tv-dialog-button"))
        log.wait_for_line(r"^\[INFO\] Dialog d1 answered ok$")
        assert session.execute_async(SHOWN_DIALOG, False) is None

        # Two messages, the second waiting behind the first; then the page loads again.
        hand_over(session, big)
        hand_over(session, big)
        log.wait_for_line(r"^\[INFO\] Dialog d3 asked$")
        assert session.execute_async(SHOWN_DIALOG, True) == message
        session.execute("setTimeout(() => location.reload(), 0);")
        log.wait_for_line(r"^\[INFO\] Dialog d2 answered cancel for a new page$")
        log.wait_for_line(r"^\[INFO\] Dialog d3 answered cancel for a new page$")
        wait_until(lambda: count(log, READY) == 2, "the page did not load again")
        assert session.execute_async(SHOWN_DIALOG, False) is None

        # A third message shows at once.
        hand_over(session, big)
        log.wait_for_line(r"^\[INFO\] Dialog d4 asked$")
        assert session.execute_async(SHOWN_DIALOG, True) == message
        session.click(session.find(".tv-dialog-button"))
        log.wait_for_line(r"^\[INFO\] Dialog d4 answered ok$")


def dialog_of(window):
    """The window that `window` is a dialog of (a popup such as the name completion is none), as an
    X id, or None."""
    prop = subprocess.run(["xprop", "-id", window, "WM_TRANSIENT_FOR", "_NET_WM_WINDOW_TYPE"],
                          capture_output=True, text=True).stdout
    match = re.search(r"window id # (0x[0-9a-f]+)", prop)
    return int(match.group(1), 16) if match and "_NET_WM_WINDOW_TYPE_DIALOG" in prop else None


def focus_on(window):
    subprocess.run(["xdotool", "windowfocus", "--sync", window], timeout=10)
    return subprocess.run(["xdotool", "getwindowfocus"], capture_output=True, text=True).stdout.strip() == window


def save_as(app, window, target, answer, unchanged):
    """Ctrl+Shift+S, the target's path typed into the save dialog and Return: the save dialog's
    own question whether to replace the file must show while the file is `unchanged`; `answer` is
    pressed there."""
    press_keys(window, "ctrl+shift+s")
    chooser = own_window(app, "Save As…")
    press_keys(chooser, "ctrl+a")
    subprocess.run(["xdotool", "type", "--delay", "5", target], check=True, timeout=30)
    # Return again while no question shows: the first may only have closed the name completion.
    question = []
    deadline = time.monotonic() + START_TIMEOUT
    while not question and time.monotonic() < deadline:
        assert read_bytes(target) == unchanged, "written without asking"
        press_keys(chooser, "Return")
        until = time.monotonic() + 2
        while not question and time.monotonic() < until:
            question = [w for w in visible_windows(app.process.pid) if dialog_of(w) == int(chooser)]
            time.sleep(0.1)
    assert question, "the save dialog did not ask before replacing the file"
    assert read_bytes(target) == unchanged
    # The question must hold the focus, or the keys would go to the save dialog under it.
    wait_until(lambda: focus_on(question[0]), "the question did not take the focus")
    subprocess.run(["xdotool", "key", "--clearmodifiers", *answer], check=True, timeout=10)
    wait_until(lambda: question[0] not in visible_windows(app.process.pid), "the question stayed")
    return chooser


def test_save_as_onto_an_existing_file_asks_before_replacing_it():
    mine = make_file("mine.md", b"# Mine\n")
    other_bytes = b"other\r\nbytes \xc3\xa4\n"
    other = make_file("other.md", other_bytes)
    with App("--instance=saveas", mine, hooks=("page", "link")) as app:
        app.wait_for_line(READY)
        window = app.window_id()

        # Declined: the save dialog is cancelled too, and the file stays byte for byte.
        chooser = save_as(app, window, other, ["Escape"], other_bytes)
        wait_until(lambda: chooser in visible_windows(app.process.pid), "the save dialog did not come back")
        press_keys(chooser, "Escape")
        wait_until(lambda: not visible_windows(app.process.pid, "^Save As…$"), "the save dialog stayed")
        app.wait_for_line(r'^\[INFO\] Action "saveAs" ran on tessaravine-')
        assert read_bytes(other) == other_bytes

        # Accepted: the tab's text is written there.
        save_as(app, window, other, ["alt+r"], other_bytes)
        wait_until(lambda: read_bytes(other) == b"# Mine\n", "the file was not written")
        wait_until(lambda: count(app.log, r'^\[INFO\] Action "saveAs" ran') == 2, "the save as did not end")
        assert read_bytes(mine) == b"# Mine\n"


def maximised(window):
    state = subprocess.run(["xprop", "-id", window, "_NET_WM_STATE"], capture_output=True, text=True).stdout
    return "_NET_WM_STATE_MAXIMIZED_VERT" in state


def test_a_second_start_brings_back_the_minimised_window_and_the_window_actions_act():
    manager = start_window_manager()
    try:
        with App("--instance=again", hooks=("page",)) as app:
            app.wait_for_line(CONNECTED)
            window = app.window_id()
            wait_until(lambda: active_window() == window, "the window did not get the focus")
            assert control("again", "window", {"action": "minimize"})["result"] == {"ok": True}
            wait_until(lambda: window_hidden(window), "the window was not minimised")

            done = run_program("--instance=again", env={"DESKTOP_STARTUP_ID": "tessaravine-test-1"})
            assert done.returncode == 0, (done.returncode, done.stderr)
            wait_until(lambda: not window_hidden(window) and active_window() == window, "the window did not come forward")
            app.wait_for_line(r"^\[INFO\] Window: presented with the startup id tessaravine-test-1$")

            # Restore on a window that is not maximised still shows it; maximise, then restore.
            assert control("again", "window", {"action": "restore"})["result"] == {"ok": True}
            assert not window_hidden(window)
            assert control("again", "window", {"action": "maximize"})["result"] == {"ok": True}
            wait_until(lambda: maximised(window), "the window was not maximised")
            assert control("again", "window", {"action": "restore"})["result"] == {"ok": True}
            wait_until(lambda: not maximised(window), "the window stayed maximised")
            assert app.process.poll() is None
    finally:
        manager.terminate()
        manager.wait()


run_tests(globals())
