"""tvine's commands against the real program: the command starts the app when nobody listens,
prints its documented line, and fails on wrong words before the app is touched."""

import os
import signal
import subprocess
import time

from tvtest import APP, BUILD_DIR, ControlConnection, START_TIMEOUT, control_socket_path, run_tests

TVINE = os.path.join(BUILD_DIR, "app", "tvine")


def tvine(*args, cwd=None):
    env = dict(os.environ, TESSARAVINE_APP_DIR=os.path.dirname(os.path.realpath(APP)))
    return subprocess.run([TVINE, *args], env=env, cwd=cwd, capture_output=True, text=True, timeout=60,
                          stdin=subprocess.DEVNULL)


def stop_app():
    with ControlConnection() as connection:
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


run_tests(globals())
