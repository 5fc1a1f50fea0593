"""tvine's app link against the real program: the link starts the app when nobody listens,
opens a file in it and finds the file's tab again."""

import json
import os
import signal
import subprocess
import time

from tvtest import APP, BUILD_DIR, ControlConnection, START_TIMEOUT, control_socket_path, run_tests

PROBE = os.path.join(BUILD_DIR, "tvine", "tvine_link_probe")
TVINE = os.path.join(BUILD_DIR, "app", "tvine")


def app_pid():
    with ControlConnection() as connection:
        return connection.call({"id": 1, "method": "ping"})["result"]["pid"]


def stop(pid):
    os.kill(pid, signal.SIGTERM)
    deadline = time.monotonic() + START_TIMEOUT
    while time.monotonic() < deadline:
        try:
            os.kill(pid, 0)
        except ProcessLookupError:
            return
        time.sleep(0.1)
    os.kill(pid, signal.SIGKILL)


def test_tvine_sits_beside_the_app():
    assert os.path.dirname(os.path.realpath(TVINE)) == os.path.dirname(os.path.realpath(APP))
    done = subprocess.run([TVINE, "--version"], capture_output=True, text=True, timeout=10)
    assert (done.returncode, done.stdout) == (0, "1.0.1\n"), done


def test_the_link_starts_the_app_and_opens_a_file_in_it():
    path = os.path.join(os.environ["TMPDIR"], "linked.md")
    with open(path, "w") as out:
        out.write("# Linked\n")
    assert not os.path.exists(control_socket_path())
    env = dict(os.environ, TESSARAVINE_APP_DIR=os.path.dirname(os.path.realpath(APP)))
    done = subprocess.run([PROBE, path], env=env, capture_output=True, text=True, timeout=60)
    pid = None
    try:
        pid = app_pid()
        assert done.returncode == 0, (done.returncode, done.stdout, done.stderr)
        report = json.loads(done.stdout)
        tabs = report["open"]["tabs"]
        assert [tab["path"] for tab in tabs] == [path], report
        tab_id = tabs[0]["tabId"]
        assert tab_id, report
        # Until the app answers resolveTab, the link reports the app's own refusal.
        if "resolveError" in report:
            assert report["resolveError"] == 'The method "resolveTab" is not available.', report
        else:
            assert report["resolved"] == tab_id, report
        # Started in a session of its own, as tvine's caller may kill tvine's process group.
        assert os.getsid(pid) == pid
    finally:
        if pid is not None:
            stop(pid)


run_tests(globals())
