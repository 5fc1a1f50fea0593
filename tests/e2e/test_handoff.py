"""The single-instance hand-off: a second start gives its files to the process that holds the
control lock, asks it to come forward and ends, without a window and without a display."""

import fcntl
import json
import os
import socket
import subprocess
import tempfile
import threading

from tvtest import APP, App, WORK, run_tests

GAVE_UP = "[WARN] Another process owns the control channel but did not answer. This window runs without it."


class FakePrimary:
    """Holds an instance's control lock like a running app and, when `serve`, answers on its
    socket: every request gets an empty object, or the error given for its method."""

    def __init__(self, instance=None, serve=True, errors=None):
        self.runtime = os.path.join(os.environ["TMPDIR"], "tessaravine")
        os.makedirs(self.runtime, mode=0o700, exist_ok=True)
        suffix = f"-{instance}" if instance else ""
        self.socket_path = os.path.join(self.runtime, f"control{suffix}.sock")
        self.errors = errors or {}
        self.lines = []
        self.lock = os.open(os.path.join(self.runtime, f"control{suffix}.lock"), os.O_WRONLY | os.O_CREAT, 0o600)
        fcntl.flock(self.lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
        if os.path.lexists(self.socket_path):
            os.unlink(self.socket_path)
        self.listener = None
        if serve:
            self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            self.listener.bind(self.socket_path)
            self.listener.listen(4)
            threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                connection, _ = self.listener.accept()
            except OSError:
                return
            with connection, connection.makefile("rwb") as stream:
                for raw in stream:
                    line = raw.decode("utf-8").rstrip("\n")
                    self.lines.append(line)
                    request = json.loads(line)
                    error = self.errors.get(request["method"])
                    reply = {"id": request["id"], "error": error} if error else {"id": request["id"], "result": {}}
                    stream.write(json.dumps(reply).encode() + b"\n")
                    stream.flush()

    def close(self):
        if self.listener:
            self.listener.close()
        os.close(self.lock)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def line(request_id, method, params):
    return json.dumps({"id": request_id, "method": method, "params": params}, separators=(",", ":"),
                      ensure_ascii=False)


def second_start(*args, cwd=None, env=None):
    """Runs a second start with no display at all: a hand-off must not need one."""
    full_env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    full_env.update(env or {})
    return subprocess.run([APP, *args], cwd=cwd, env=full_env, capture_output=True, text=True, timeout=20)


def test_two_files_are_handed_over_in_order_and_the_start_ends():
    folder = tempfile.mkdtemp(prefix="handoff-", dir=WORK)
    os.makedirs(os.path.join(folder, "sub"))
    with FakePrimary() as primary:
        done = second_start("b.md", "sub/../ä.md", "--background", cwd=folder,
                            env={"XDG_ACTIVATION_TOKEN": "tok-1", "DESKTOP_STARTUP_ID": "desk-1"})
        assert done.returncode == 0, (done.returncode, done.stderr)
        assert primary.lines == [
            line(1, "ping", {}),
            line(2, "open", {"paths": [os.path.join(folder, "b.md"), os.path.join(folder, "ä.md")], "focus": True}),
            line(3, "window", {"action": "activate", "startupId": "tok-1"}),
        ], primary.lines
        assert done.stderr == "", done.stderr


def test_without_files_only_ping_and_window_with_the_startup_id():
    cases = [
        ({"XDG_ACTIVATION_TOKEN": "", "DESKTOP_STARTUP_ID": "desk-2"}, "desk-2"),
        ({}, None),
    ]
    for env, startup_id in cases:
        with FakePrimary() as primary:
            done = second_start(env=env)
            assert done.returncode == 0, (env, done.returncode, done.stderr)
            assert primary.lines == [
                line(1, "ping", {}),
                line(2, "window", {"action": "activate", "startupId": startup_id}),
            ], (env, primary.lines)


def test_a_refused_open_is_logged_and_the_start_still_ends():
    refusal = {"message": "'open' is turned off in Tessaravine Settings, Agent permissions.", "code": "permissionDenied"}
    with FakePrimary(errors={"open": refusal}) as primary:
        done = second_start("/tmp/x.md")
        assert done.returncode == 0, (done.returncode, done.stderr)
        assert [json.loads(request)["method"] for request in primary.lines] == ["ping", "open", "window"], primary.lines
        assert done.stderr == f"[WARN] The running app could not open the files: {refusal['message']}\n", done.stderr


def test_a_named_instance_hands_over_to_its_own_socket():
    with FakePrimary(instance="work") as primary:
        done = second_start("--instance=work")
        assert done.returncode == 0, (done.returncode, done.stderr)
        assert len(primary.lines) == 2, primary.lines


def test_with_nobody_answering_it_warns_and_runs_as_a_window_of_its_own():
    # The lock is held but no socket is served: about 3 s of retries, then a window without the channel.
    with FakePrimary(serve=False) as primary:
        with App("/tmp/x.md") as app:
            app.wait_for_line("^" + GAVE_UP.replace("[", r"\[").replace("]", r"\]").replace(".", r"\.") + "$")
            app.wait_for_line(r"^\[INFO\] The page connected\.$")
            assert app.process.poll() is None, app.log_text()
            assert not os.path.exists(primary.socket_path), "a window without the channel creates no socket"


run_tests(globals())
