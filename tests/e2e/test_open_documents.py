"""Opening documents in the real program: files of the command line become tabs in their order
whose views in the page show their modes, a file that is too large is named in one native
"Cannot open" message, and a second start hands its file to the running window and raises it."""

import os
import re
import subprocess
import time

from tvtest import (START_TIMEOUT, WORK, App, ControlConnection, active_window, control_socket_path, find_window,
                    press_keys, run_program, run_tests, start_window_manager, wait_until, window_hidden)
from webdriver import Session

CONNECTED = r"^\[INFO\] The page connected\.$"
NBSP = "\u00a0"
TOO_LARGE = f"big.md is 51{NBSP}MB. Tessaravine opens files up to 50{NBSP}MB."


def make_file(name, text):
    path = os.path.join(WORK, name)
    with open(path, "w", encoding="utf-8") as out:
        out.write(text)
    return path


def make_too_large(name):
    """One byte over 50 MiB, sparse: the program refuses it by its size alone."""
    path = os.path.join(WORK, name)
    with open(path, "wb") as out:
        out.truncate(52_428_801)
    return path


def link_lines(log, what):
    """The docIds of the messages of type `what` that the editor link sent to the page, in order."""
    ids = []
    for line in log.lines:
        match = re.match(rf"^\[INFO\] Link: sent {what} (\S+)$", line)
        if match:
            ids.append(match.group(1))
    return ids


def control(instance, method, params):
    with ControlConnection(control_socket_path(instance)) as connection:
        return connection.call({"id": 1, "method": method, "params": params})


# The page's tabs in strip order and, for each, the mode its view shows, once all three are there.
PAGE_TABS = """
    const done = arguments[arguments.length - 1];
    const deadline = Date.now() + 10000;
    (function poll() {
        const debug = window.tessaravine;
        const tabs = debug ? debug.ui.tabs.list() : [];
        const views = document.querySelectorAll(".tv-view");
        if (tabs.length === 3 && views.length === 3) {
            const shown = {};
            for (const view of views) shown[view.dataset.docId] = view.dataset.mode;
            done(tabs.map((tab) => [tab.tabId, tab.path, tab.mode, shown[tab.tabId]]));
        } else if (Date.now() > deadline) done(null);
        else setTimeout(poll, 20);
    })();
"""


def test_command_line_files_open_in_order_and_a_too_large_one_gets_one_message():
    paths = [make_file("a.md", "# A\n"), make_file("notes.txt", "plain\n"), make_file("data.csv", "a,b\n1,2\n"),
             make_too_large("big.md")]
    with Session("--instance=list", *paths, hooks=("page", "link")) as session:
        log = session.log
        log.wait_for_line(CONNECTED)
        log.wait_for_line("^" + re.escape(f"[WARN] Cannot open {paths[3]}: {TOO_LARGE}") + "$")
        log.wait_for_line("^" + re.escape(f"[INFO] Message: Cannot open: {TOO_LARGE}") + "$")
        dialog = find_window("Cannot open", log=log.text)

        assert session.execute_async(PAGE_TABS) == [
            ["t1", paths[0], "markdown", "markdown"], ["t2", paths[1], "plain", "plain"],
            ["t3", paths[2], "table", "table"]], log.text()
        assert link_lines(log, "open") == ["t1", "t2", "t3"], log.text()
        reply = control("list", "open", {"paths": paths[:3]})
        assert [tab["tabId"] for tab in reply["result"]["tabs"]] == ["t1", "t2", "t3"], reply
        assert link_lines(log, "open") == ["t1", "t2", "t3"], "open files are not read again"

        # One message for the whole list; Return dismisses it and the window goes on.
        press_keys(dialog, "Return")
        wait_until(lambda: not subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Cannot open$"],
                                              capture_output=True, text=True).stdout.strip(),
                   "the message stayed")
        assert sum(1 for line in log.lines if line.startswith("[INFO] Message: ")) == 1, log.text()
        assert session.execute("return document.querySelectorAll('.tv-view').length;") == 3


def test_a_second_start_opens_its_file_in_the_running_window_and_raises_it():
    first = make_file("first.md", "# First\n")
    second = make_file("second.md", "# Second\n")
    manager = start_window_manager()
    try:
        with App("--instance=handoff", first, hooks=("link",)) as app:
            app.wait_for_line(CONNECTED)
            window = app.window_id()
            wait_until(lambda: active_window() == window, "the window did not get the focus")
            assert control("handoff", "window", {"action": "minimize"}) == {"id": 1, "result": {"ok": True}}
            wait_until(lambda: window_hidden(window), "the window was not minimised")

            done = run_program("--instance=handoff", second)
            assert done.returncode == 0, (done.returncode, done.stderr)
            assert done.stderr == "", done.stderr
            wait_until(lambda: not window_hidden(window) and active_window() == window, "the window did not come forward")

            tabs = control("handoff", "open", {"paths": [first, second]})["result"]["tabs"]
            assert [(tab["path"], tab["active"]) for tab in tabs] == [(first, False), (second, True)], tabs
            assert link_lines(app.log, "open") == [tabs[0]["tabId"], tabs[1]["tabId"]], app.log_text()
            assert link_lines(app.log, "show")[-1] == tabs[1]["tabId"], app.log_text()
            assert app.process.poll() is None
    finally:
        manager.terminate()
        manager.wait()


def test_the_window_method_runs_window_actions():
    with App("--instance=window") as app:
        app.wait_for_line(CONNECTED)
        refused = control("window", "window", {"action": "fly"})
        assert refused["error"] == {
            "message": "Parameter action must be show, activate, minimize, maximize, or restore."}, refused
        for action in ("show", "activate", "maximize", "restore"):
            reply = control("window", "window", {"action": action})
            assert reply.get("result") == {"ok": True}, (action, reply)
        assert app.process.poll() is None


run_tests(globals())
