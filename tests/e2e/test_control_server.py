"""The control server of the running program: its socket, ping, and a second start handing off."""

import os
import stat
import time

from tvtest import App, ControlConnection, control_socket_path, run_program, run_tests

CONNECTED = r"^\[INFO\] The page connected\.$"


def test_ping_is_answered_on_the_private_socket():
    with App() as app:
        app.wait_for_line(CONNECTED)
        path = control_socket_path()
        mode = os.stat(path).st_mode
        assert stat.S_ISSOCK(mode), oct(mode)
        assert stat.S_IMODE(mode) == 0o600, oct(mode)
        assert stat.S_IMODE(os.stat(os.path.dirname(path)).st_mode) == 0o700

        with ControlConnection(path) as connection:
            reply = connection.call('{"id":1,"method":"ping"}')
            assert reply == {"id": 1, "result": {"version": "1.0.0", "pid": app.process.pid,
                                                 "contentWidth": 750.0, "shell": "gtk"}}, reply
            # The same connection goes on serving, also after a request that fails.
            reply = connection.call({"id": 2, "method": "nothing"})
            assert reply["error"]["code"] == "unknownMethod", reply
            assert connection.call({"id": "x", "method": "ping"})["id"] == "x"


def test_a_second_start_hands_off_and_ends_with_0():
    with App() as app:
        app.wait_for_line(CONNECTED)
        started = time.monotonic()
        done = run_program(os.path.join(os.environ["TMPDIR"], "notes.md"))
        assert done.returncode == 0, (done.returncode, done.stderr)
        assert "did not answer" not in done.stderr, done.stderr
        assert time.monotonic() - started < 5, "the hand-off waited for a time-out"
        assert app.process.poll() is None, "the running instance is still there"
        with ControlConnection() as connection:
            assert connection.call({"id": 1, "method": "ping"})["result"]["pid"] == app.process.pid


run_tests(globals())
