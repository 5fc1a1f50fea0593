"""Helpers for the end-to-end tests: start the real program, follow its log, look at the screen.

Every test script runs under run_e2e.sh (a virtual display, a private HOME and TMPDIR). A script
defines functions named test_* and ends with `run_tests(globals())`.
"""

import os
import re
import signal
import subprocess
import sys
import threading
import time
import traceback

BUILD_DIR = os.environ.get("TESSARAVINE_BUILD_DIR", os.path.join(os.path.dirname(__file__), "..", "..", "..", "build"))
APP = os.path.join(BUILD_DIR, "app", "tessaravine")
FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures")
WORK = os.environ.get("TESSARAVINE_E2E_WORK", "/tmp")

# Generous limits: they only matter when something is wrong, and then the log says what.
START_TIMEOUT = 20.0
EXIT_TIMEOUT = 10.0


class App:
    """The real program as a child process whose standard error is read line by line."""

    def __init__(self, *args, hooks=(), assets=None, env=None):
        self.args = [APP, *args]
        self.env = dict(os.environ)
        if hooks:
            self.env["TESSARAVINE_TEST_HOOKS"] = ",".join(hooks)
        if assets:
            self.env["TESSARAVINE_TEST_ASSETS"] = os.path.abspath(assets)
        if env:
            self.env.update(env)
        self._lines = []
        self._stdout = []
        self._changed = threading.Condition()
        self._stderr_closed = False
        self.process = None

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *exc):
        self.stop()

    def start(self):
        self.process = subprocess.Popen(
            self.args, env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        for stream, sink in ((self.process.stderr, self._lines), (self.process.stdout, self._stdout)):
            threading.Thread(target=self._read, args=(stream, sink), daemon=True).start()
        return self

    def _read(self, stream, sink):
        for raw in iter(stream.readline, b""):
            with self._changed:
                sink.append(raw.decode("utf-8", "replace").rstrip("\n"))
                self._changed.notify_all()
        with self._changed:
            if sink is self._lines:
                self._stderr_closed = True
            self._changed.notify_all()

    @property
    def lines(self):
        with self._changed:
            return list(self._lines)

    @property
    def stdout(self):
        with self._changed:
            return "".join(line + "\n" for line in self._stdout)

    def log_text(self):
        return "\n".join(self.lines)

    def has_line(self, pattern):
        return any(re.search(pattern, line) for line in self.lines)

    def wait_for_line(self, pattern, timeout=START_TIMEOUT):
        """Waits for a standard-error line that matches the regular expression; returns the match."""
        deadline = time.monotonic() + timeout
        seen = 0
        with self._changed:
            while True:
                for line in self._lines[seen:]:
                    match = re.search(pattern, line)
                    if match:
                        return match
                seen = len(self._lines)
                left = deadline - time.monotonic()
                if left <= 0 or self._stderr_closed:
                    break
                self._changed.wait(min(left, 0.2))
        raise AssertionError(f"no line matching {pattern!r} within {timeout} s; the log:\n{self.log_text()}")

    def signal(self, number):
        self.process.send_signal(number)

    def wait_exit(self, timeout=EXIT_TIMEOUT):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"the program did not end within {timeout} s; the log:\n{self.log_text()}")

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(EXIT_TIMEOUT)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()

    def window_id(self, name="Tessaravine", timeout=START_TIMEOUT):
        """The X window of this process with the given title, once it is visible."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.process.pid), "--name",
                                    f"^{re.escape(name)}$"], capture_output=True, text=True)
            ids = found.stdout.split()
            if ids:
                return ids[0]
            time.sleep(0.1)
        raise AssertionError(f"no visible window {name!r} within {timeout} s; the log:\n{self.log_text()}")


def run_program(*args, env=None, timeout=EXIT_TIMEOUT):
    """Runs the program to its end; returns the completed process (text output)."""
    full_env = dict(os.environ)
    if env:
        full_env.update(env)
    return subprocess.run([APP, *args], env=full_env, capture_output=True, text=True, timeout=timeout)


class Image:
    """An RGB screenshot."""

    def __init__(self, width, height, pixels):
        self.width, self.height, self.pixels = width, height, pixels

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.pixels[i:i + 3])

    def fraction(self, color, tolerance=8):
        """The share of pixels within `tolerance` of `color` in every channel."""
        r, g, b = color
        hits = 0
        total = self.width * self.height
        data = self.pixels
        for i in range(0, total * 3, 3):
            if abs(data[i] - r) <= tolerance and abs(data[i + 1] - g) <= tolerance and abs(data[i + 2] - b) <= tolerance:
                hits += 1
        return hits / total if total else 0.0


def screenshot(window="root"):
    """Takes a screenshot of a window (an X id) or the whole screen with ImageMagick's import."""
    shot = subprocess.run(["import", "-window", str(window), "-depth", "8", "ppm:-"], capture_output=True, check=True)
    return parse_ppm(shot.stdout)


def parse_ppm(data):
    fields = []
    pos = 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos) + 1
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    if fields[0] != b"P6" or int(fields[3]) != 255:
        raise ValueError("not an 8-bit binary PPM image")
    width, height = int(fields[1]), int(fields[2])
    pos += 1
    return Image(width, height, data[pos:pos + width * height * 3])


def save_artifact(name, data):
    """Keeps a file from a failing test next to the build, for a look afterwards."""
    folder = os.path.join(BUILD_DIR, "e2e-artifacts")
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, name)
    with open(path, "wb") as out:
        out.write(data)
    return path


def run_tests(namespace):
    """Runs the script's test_* functions in their order; exits with 1 when any failed."""
    tests = [(name, fn) for name, fn in namespace.items() if name.startswith("test_") and callable(fn)]
    failed = 0
    for name, fn in tests:
        started = time.monotonic()
        try:
            fn()
        except Exception:  # a failed check or a broken helper: report it and go on
            failed += 1
            print(f"FAIL {name} ({time.monotonic() - started:.1f} s)")
            traceback.print_exc()
        else:
            print(f"ok   {name} ({time.monotonic() - started:.1f} s)")
    sys.exit(1 if failed else 0)
