"""tvine's commands against the real program: the command starts the app when nobody listens,
prints its documented line, and fails on wrong words before the app is touched; read prints what
was typed in the page, replace reaches the file in its own encoding, mode on the focused tab says
so on standard error, and a permission the user turned off gives the refusal and exit status 3."""

import json
import os
import signal
import subprocess
import time

from tvtest import (APP, BUILD_DIR, START_TIMEOUT, ControlConnection, control_socket_path, run_tests, wait_until,
                    write_settings)
from webdriver import Session

TVINE = os.path.join(BUILD_DIR, "app", "tvine")

ACTIVE_EDITOR = """
    const done = arguments[arguments.length - 1];
    const deadline = Date.now() + 10000;
    (function poll() {
        const view = document.querySelector('.tv-view.is-active');
        const content = view && view.querySelector('.cm-editor .cm-content');
        if (content && window.tessaravine) done(view.dataset.docId);
        else if (Date.now() > deadline) done(null);
        else setTimeout(poll, 20);
    })();
"""


def tvine(*args, cwd=None, instance=None, input=None, text=True):
    """Runs tvine to its end; `input` (bytes or text, as `text` says) is its standard input."""
    env = dict(os.environ, TESSARAVINE_APP_DIR=os.path.dirname(os.path.realpath(APP)))
    if instance:
        env["TESSARAVINE_INSTANCE"] = instance
    stdin = {"input": input} if input is not None else {"stdin": subprocess.DEVNULL}
    return subprocess.run([TVINE, *args], env=env, cwd=cwd, capture_output=True, text=text, timeout=60, **stdin)


def write_bytes(path, data):
    with open(path, "wb") as out:
        out.write(data)


def read_bytes(path):
    with open(path, "rb") as source:
        return source.read()


def stop_app(instance=None):
    with ControlConnection(control_socket_path(instance)) as connection:
        pid = connection.call({"id": 1, "method": "ping"})["result"]["pid"]
    os.kill(pid, signal.SIGTERM)
    deadline = time.monotonic() + START_TIMEOUT
    while time.monotonic() < deadline:
        try:
            os.kill(pid, 0)
        except ProcessLookupError:
            return
        time.sleep(0.1)
    os.kill(pid, signal.SIGKILL)


def test_a_usage_error_never_starts_the_app():
    done = tvine("close")
    assert (done.returncode, done.stdout, done.stderr) == (1, "", "tvine: tvine close needs a tab. Run tvine help.\n")
    assert not os.path.exists(control_socket_path())


def test_open_starts_the_app_and_prints_the_opened_line():
    folder = os.environ["TMPDIR"]
    path = os.path.join(folder, "a.md")
    with open(path, "w") as out:
        out.write("# A\n")
    assert not os.path.exists(control_socket_path())
    done = tvine("open", "a.md", cwd=folder)
    try:
        assert done.returncode == 0, done
        assert done.stdout.startswith("opened "), done
        assert done.stdout.endswith("  " + path + "\n"), done
        assert done.stdout.count("\n") == 1, done
        window = tvine("window", "show")
        assert (window.returncode, window.stdout) == (0, "window show\n"), window
    finally:
        stop_app()


def test_read_mode_and_replace_reach_the_page_and_the_file():
    instance = "tvine-edits"
    folder = os.path.join(os.environ["TMPDIR"], "edits")
    os.makedirs(folder)
    notes = os.path.join(folder, "a.md")
    wide = os.path.join(folder, "wide.txt")
    write_bytes(notes, b"")
    write_bytes(wide, b"\xff\xfe" + "first line\r\nsecond line\r\n".encode("utf-16-le"))
    # The new text comes with a byte-order mark and CR LF, which the reader drops before sending.
    write_bytes(os.path.join(folder, "new.txt"), b"\xef\xbb\xbfpremier\r\nzweite")

    with Session(f"--instance={instance}", notes) as session:
        tab_id = session.execute_async(ACTIVE_EDITOR)
        assert tab_id, session.log.text()
        # tvine must find this app, not start a second one.
        wait_until(lambda: os.path.exists(control_socket_path(instance)), "the app did not listen")

        # read: the typed text, byte for byte, without a line feed added.
        content = session.find(".tv-view.is-active .cm-content")
        session.send_keys(content, "Grüße aus Köln,\ue007naïve café — fin.")
        typed = "Grüße aus Köln,\nnaïve café — fin.".encode("utf-8")
        read = lambda: tvine("read", "a.md", cwd=folder, instance=instance, text=False)
        wait_until(lambda: read().stdout == typed, lambda: f"tvine read does not print the typing ({read()})")
        done = read()
        assert (done.returncode, done.stdout, done.stderr) == (0, typed, b""), done

        # mode without a tab: the focused tab, named on standard error.
        with ControlConnection(control_socket_path(instance)) as connection:
            listed = connection.call({"id": 1, "method": "listTabs"})["result"]
        focused = next(tab for tab in listed["tabs"] if tab["tabId"] == tab_id)
        assert (listed["activeTabId"], focused["path"]) == (tab_id, notes), listed
        done = tvine("mode", "plain", cwd=folder, instance=instance)
        assert done.returncode == 0, done
        notice = f"tvine: no tab named, used the focused tab: {tab_id}  {focused['title']}  {notes}\n"
        assert done.stderr == notice, done
        assert done.stdout.startswith(f"mode {tab_id}  {focused['title']}  [plain]"), done
        assert done.stdout.endswith(f"  {notes}\n") and done.stdout.count("\n") == 1, done

        # replace: old text from standard input, new from a file, into a file no tab shows yet; the
        # file keeps its UTF-16LE, its mark and its CR LF.
        done = tvine("replace", "wide.txt", "--old", "-", "--new", "new.txt", cwd=folder, instance=instance,
                     input="first line\nsecond")
        assert (done.returncode, done.stdout, done.stderr) == (0, "replaced 1\n", ""), done
        expected = b"\xff\xfe" + "premier\r\nzweite line\r\n".encode("utf-16-le")
        wait_until(lambda: read_bytes(wide) == expected,
                   lambda: f"the file does not hold the replacement ({read_bytes(wide)!r})")
        done = tvine("read", "wide.txt", cwd=folder, instance=instance)
        assert (done.returncode, done.stdout) == (0, "premier\nzweite line\n"), done


def test_a_replace_turned_off_is_refused_with_status_3():
    instance = "tvine-denied"
    write_settings({"agentPermissions": {"replace": False}}, instance=instance)
    folder = os.path.join(os.environ["TMPDIR"], "denied")
    os.makedirs(folder)
    notes = os.path.join(folder, "c.md")
    write_bytes(notes, b"keep this\n")
    write_bytes(os.path.join(folder, "old.txt"), b"keep")
    write_bytes(os.path.join(folder, "new.txt"), b"gone")
    message = "'replace' is turned off in Tessaravine Settings, Agent permissions. Ask the user to turn it on."
    refusal = json.dumps({"error": {"code": "permissionDenied", "message": message}}, separators=(",", ":"))
    cases = [
        # The first call starts the app in the background; --json adds the error object on stdout.
        (["--json"], refusal + "\n"),
        ([], ""),
    ]
    try:
        for extra, stdout in cases:
            done = tvine("replace", "c.md", "--old", "old.txt", "--new", "new.txt", *extra, cwd=folder,
                         instance=instance)
            assert (done.returncode, done.stdout, done.stderr) == (3, stdout, f"tvine: {message}\n"), (extra, done)
        assert read_bytes(notes) == b"keep this\n"
    finally:
        if os.path.exists(control_socket_path(instance)):
            stop_app(instance)


run_tests(globals())
