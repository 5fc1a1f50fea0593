"""Quitting with text the page has not saved yet, in the real program: text typed through
WebDriver reaches a UTF-16LE file in its own bytes when the window is closed (or SIGTERM, SIGINT or SIGHUP comes)
right after the last key, before the page's own save; an untitled tab's text comes back at the
next start after Ctrl+Q; and a file the quit cannot write (a full tmpfs in a mount namespace of
the program's own) keeps its text as a recovery copy that the next start offers."""

import glob
import json
import os
import signal
import stat
import subprocess
import time

from tvtest import APP, BUILD_DIR, START_TIMEOUT, WORK, find_window, run_tests, wait_until
from webdriver import Session

HELPER = os.path.join(BUILD_DIR, "tests", "e2e", "tessaravine_x_helper")
CONFIG = os.environ["XDG_CONFIG_HOME"]

WAIT_FOR_EDITOR = """
    const done = arguments[arguments.length - 1];
    const deadline = Date.now() + 10000;
    (function poll() {
        const view = document.querySelector('.tv-view.is-active');
        const content = view && view.querySelector('.cm-editor .cm-content');
        if (content && window.tessaravine && document.activeElement === content) done(view.dataset.docId);
        else if (Date.now() > deadline) done(null);
        else setTimeout(poll, 20);
    })();
"""

SHOWN_TEXTS = """
    const done = arguments[arguments.length - 1];
    const deadline = Date.now() + 10000;
    (function poll() {
        const debug = window.tessaravine;
        const tabs = debug && debug.ui && debug.ui.host ? debug.ui.tabs.list() : [];
        const texts = tabs.map((tab) => {
            const doc = debug.docs.get(tab.tabId);
            return {title: tab.title, path: tab.path, text: doc ? doc.text : null};
        });
        if (tabs.length && texts.every((tab) => tab.text !== null)) done(texts);
        else if (Date.now() > deadline) done(null);
        else setTimeout(poll, 20);
    })();
"""

RECOVERY_BAR = """
    const done = arguments[arguments.length - 1];
    const deadline = Date.now() + 10000;
    (function poll() {
        const bar = document.querySelector('.tv-view.is-active .tv-recoverybar');
        if (bar) done(bar.getAttribute('aria-label'));
        else if (Date.now() > deadline) done(null);
        else setTimeout(poll, 20);
    })();
"""


def wrapper(name, run):
    """A script that runs the program as `run` says and keeps its exit status and its pid."""
    script = os.path.join(WORK, f"{name}.sh")
    status = os.path.join(WORK, f"{name}.status")
    pid = os.path.join(WORK, f"{name}.pid")
    for stale in (status, pid):
        if os.path.exists(stale):
            os.remove(stale)
    with open(script, "w", encoding="utf-8") as out:
        out.write(f'#!/bin/sh\n{run} &\necho $! > "{pid}"\nwait $!\necho $? > "{status}"\n')
    os.chmod(script, os.stat(script).st_mode | stat.S_IXUSR)
    return script, status, pid


def read_text(path):
    with open(path, encoding="utf-8") as source:
        return source.read().strip()


def exit_status(status):
    return int(wait_until(lambda: os.path.exists(status) and read_text(status), "the program did not end"))


def type_into_editor(session, text):
    doc_id = session.execute_async(WAIT_FOR_EDITOR)
    assert doc_id, session.log.text()
    content = session.find(".tv-view.is-active .cm-editor .cm-content")
    session.send_keys(content, "\ue009\ue010\ue000")  # Ctrl+End: after the file's text
    session.send_keys(content, text)
    return doc_id


def copies(instance):
    found = []
    for name in sorted(glob.glob(os.path.join(CONFIG, f"Tessaravine-{instance}", "unsaved", "*.json"))):
        with open(name, encoding="utf-8") as source:
            found.append(json.load(source))
    return found


def utf16_file(name):
    path = os.path.join(WORK, name)
    with open(path, "wb") as out:
        out.write(b"\xff\xfe" + "wide".encode("utf-16-le"))
    return path


def quit_before_the_pages_save(instance, end, reason=None):
    path = utf16_file(f"{instance}.txt")
    script, status, pid = wrapper(instance, f'"{APP}" "$@"')
    session = Session(f"--instance={instance}", path, hooks=("page",), binary=script)
    try:
        type_into_editor(session, " typed")
        # At once, well within the page's save delay: only the quit work's read can find the text.
        end(session, int(read_text(pid)))
        assert exit_status(status) == 0, session.log.text()
        with open(path, "rb") as source:
            assert source.read() == b"\xff\xfe" + "wide typed".encode("utf-16-le"), session.log.text()
        assert session.log.has_line(r"^\[INFO\] Quit work on tessaravine-exit$"), session.log.text()
        if reason:
            assert session.log.has_line(rf"^\[INFO\] Received {reason}; asking the application to quit\.$"), \
                session.log.text()
    finally:
        session.close()


def test_closing_the_window_right_after_typing_writes_the_utf16_file():
    def close(session, _pid):
        window = find_window("Tessaravine", log=session.log.text)
        subprocess.run([HELPER, "close", window], check=True, timeout=10)
    quit_before_the_pages_save("quit-close", close)


def test_sigterm_sigint_and_sighup_right_after_typing_write_the_utf16_file():
    for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        quit_before_the_pages_save(f"quit-{number.name.lower()}", lambda _session, pid: os.kill(pid, number),
                                   reason=number.name)


def test_an_untitled_tabs_text_comes_back_after_ctrl_q():
    instance = "quit-untitled"
    script, status, _pid = wrapper(instance, f'"{APP}" "$@"')
    session = Session(f"--instance={instance}", hooks=("page",), binary=script)
    try:
        type_into_editor(session, "only typed")
        window = find_window("Tessaravine", log=session.log.text)
        subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True, timeout=10)
        subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+q"], check=True, timeout=10)
        assert exit_status(status) == 0, session.log.text()
    finally:
        session.close()
    with Session(f"--instance={instance}", hooks=("page",)) as again:
        shown = again.execute_async(SHOWN_TEXTS)
        assert shown == [{"title": "Untitled", "path": None, "text": "only typed"}], (shown, again.log.text())


def test_a_file_the_quit_cannot_write_is_offered_for_recovery_at_the_next_start():
    instance = "quit-full"
    folder = os.path.join(WORK, "full")
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, "notes.md")
    # The program sees a tmpfs on the folder that only its own mount namespace has, filled up
    # after the file was made.
    run = (f'unshare --mount --propagation private sh -c \'mount -t tmpfs -o size=64k tmpfs "{folder}" && '
           f'printf "old\\n" > "{path}" && (dd if=/dev/zero of="{folder}/filler" bs=4k 2>/dev/null; true) && '
           f'exec "{APP}" "$@"\' sh "$@"')
    probe = subprocess.run(["unshare", "--mount", "--propagation", "private", "sh", "-c",
                            f'mount -t tmpfs -o size=64k tmpfs "{folder}"'], capture_output=True, timeout=10)
    if probe.returncode != 0:
        print(f"SKIP: no mount namespace with a tmpfs here: {probe.stderr!r}")
        return
    script, status, _pid = wrapper(instance, run)
    session = Session(f"--instance={instance}", path, hooks=("page",), binary=script)
    try:
        type_into_editor(session, "unwritten")
        window = find_window("Tessaravine", log=session.log.text)
        subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True, timeout=10)
        subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+q"], check=True, timeout=10)
        assert exit_status(status) == 0, session.log.text()
        assert session.log.has_line(rf"^\[WARN\] Kept the text of {path} as a recovery copy: the file did not get it\.$"), \
            session.log.text()
    finally:
        session.close()
    kept = copies(instance)
    assert [(copy["recoveredFrom"], copy["cause"], copy["text"], copy.get("base")) for copy in kept] == [
        (path, "writeFailed", "old\nunwritten", "old\n")], kept
    # Outside the namespace the folder is empty: the file is made again as it was.
    with open(path, "w", encoding="utf-8") as out:
        out.write("old\n")
    with Session(f"--instance={instance}", path, hooks=("page",)) as again:
        assert again.execute_async(RECOVERY_BAR), again.log.text()


run_tests(globals())
