"""Helpers for the end-to-end tests: start the real program, follow its log, look at the screen.

Every test script runs under run_e2e.sh (a virtual display, a private HOME and TMPDIR). A script
defines functions named test_* and ends with `run_tests(globals())`.
"""

import json
import os
import re
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import traceback

BUILD_DIR = os.environ.get("TESSARAVINE_BUILD_DIR", os.path.join(os.path.dirname(__file__), "..", "..", "..", "build"))
APP = os.path.join(BUILD_DIR, "app", "tessaravine")
FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures")
WORK = os.environ.get("TESSARAVINE_E2E_WORK", "/tmp")

# Generous limits: they only matter when something is wrong, and then the log says what.
START_TIMEOUT = 60.0
EXIT_TIMEOUT = 10.0


class LineLog:
    """The lines of a child's output stream, read on a thread of their own and waited for."""

    def __init__(self, stream):
        self._lines = []
        self._closed = False
        self._changed = threading.Condition()
        threading.Thread(target=self._read, args=(stream,), daemon=True).start()

    def _read(self, stream):
        for raw in iter(stream.readline, b""):
            with self._changed:
                self._lines.append(raw.decode("utf-8", "replace").rstrip("\n"))
                self._changed.notify_all()
        with self._changed:
            self._closed = True
            self._changed.notify_all()

    @property
    def lines(self):
        with self._changed:
            return list(self._lines)

    def text(self):
        return "\n".join(self.lines)

    def has_line(self, pattern):
        return any(re.search(pattern, line) for line in self.lines)

    def wait_for_line(self, pattern, timeout=START_TIMEOUT, after=0):
        """Waits for a line (from the `after`-th on) that matches the regular expression."""
        deadline = time.monotonic() + timeout
        seen = after
        with self._changed:
            while True:
                for line in self._lines[seen:]:
                    match = re.search(pattern, line)
                    if match:
                        return match
                seen = max(seen, len(self._lines))
                left = deadline - time.monotonic()
                if left <= 0 or self._closed:
                    break
                self._changed.wait(min(left, 0.2))
        raise AssertionError(f"no line matching {pattern!r} within {timeout} s; the log:\n{self.text()}")


class App:
    """The real program as a child process whose standard error is followed line by line."""

    def __init__(self, *args, hooks=(), assets=None, env=None):
        self.args = [APP, *args]
        self.env = program_env(hooks=hooks, assets=assets, env=env)
        self.process = None
        self.log = None
        self._stdout = None

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *exc):
        self.stop()

    def start(self):
        self.process = subprocess.Popen(
            self.args, env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.log = LineLog(self.process.stderr)
        self._stdout = LineLog(self.process.stdout)
        return self

    @property
    def lines(self):
        return self.log.lines

    @property
    def stdout(self):
        return "".join(line + "\n" for line in self._stdout.lines)

    def log_text(self):
        return self.log.text()

    def has_line(self, pattern):
        return self.log.has_line(pattern)

    def wait_for_line(self, pattern, timeout=START_TIMEOUT):
        return self.log.wait_for_line(pattern, timeout)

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
        return find_window(name, pid=self.process.pid, timeout=timeout, log=self.log_text)



def wait_until(condition, what, timeout=START_TIMEOUT):
    """Waits for `condition` to give something true and returns it; `what` (a text, or a function
    giving one) says what did not happen."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError(f"{what() if callable(what) else what} within {timeout} s")


def wait_for_file(path, expected, timeout=START_TIMEOUT):
    """The file's text once it is `expected`, else its text when the time is up."""
    deadline = time.monotonic() + timeout
    while True:
        with open(path, encoding="utf-8") as source:
            text = source.read()
        if text == expected or time.monotonic() > deadline:
            return text
        time.sleep(0.05)


def start_window_manager(attempts=3):
    """Starts a window manager on the display, for the tests of minimising, raising and focus.
    One that ends before it has taken the display is started again; what it said is kept for the
    failure."""
    said = ""
    for _ in range(attempts):
        with tempfile.TemporaryFile(mode="w+") as errors:
            manager = subprocess.Popen(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL, stderr=errors)
            deadline = time.monotonic() + START_TIMEOUT
            while manager.poll() is None:
                if "window id" in subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                                                 capture_output=True, text=True).stdout:
                    return manager
                if time.monotonic() > deadline:
                    manager.kill()
                    manager.wait()
                    raise AssertionError(f"the window manager did not start within {START_TIMEOUT} s")
                time.sleep(0.05)
            errors.seek(0)
            said = errors.read().strip()
    raise AssertionError(f"the window manager ended at its start {attempts} times: {said or 'it said nothing'}")


def active_window():
    return subprocess.run(["xdotool", "getactivewindow"], capture_output=True, text=True).stdout.strip()


def window_hidden(window):
    state = subprocess.run(["xprop", "-id", window, "_NET_WM_STATE"], capture_output=True, text=True).stdout
    return "_NET_WM_STATE_HIDDEN" in state


def xdotool(*args, timeout=20):
    """Runs xdotool with `args` (real X input); its output."""
    return subprocess.run(["xdotool", *map(str, args)], check=True, capture_output=True, text=True,
                          timeout=timeout).stdout


# The offset of the page's coordinates on the screen, once the page saw the pointer move.
WAIT_FOR_POINTER = """
    const done = arguments[arguments.length - 1];
    const deadline = Date.now() + 10000;
    (function poll() {
        if (window.__pointerOffset) done(window.__pointerOffset);
        else if (Date.now() > deadline) done(null);
        else setTimeout(poll, 20);
    })();
"""


def page_to_screen(session, window):
    """A function from page coordinates to screen coordinates, learnt by moving the real pointer
    over `window`."""
    session.execute("""addEventListener('mousemove', (event) => {
        window.__pointerOffset = [event.screenX - event.clientX, event.screenY - event.clientY];
    }, true);""")
    for x in (300, 310):
        xdotool("mousemove", "--window", window, str(x), "300")
    offset = session.execute_async(WAIT_FOR_POINTER)
    assert offset, "the page saw no pointer move"
    return lambda point: (point[0] + offset[0], point[1] + offset[1])

# The centre of an element in page coordinates, once it is there and scrolled into view (null
# after 10 s).
ELEMENT_POINT = """
    const [css, done] = [arguments[0], arguments[arguments.length - 1]];
    const deadline = Date.now() + 10000;
    (function poll() {
        const element = document.querySelector(css);
        const box = element && element.getBoundingClientRect();
        if (box && box.width > 0) {
            element.scrollIntoView({block: 'center'});
            const shown = element.getBoundingClientRect();
            done([Math.round(shown.left + shown.width / 2), Math.round(shown.top + shown.height / 2)]);
        } else if (Date.now() > deadline) done(null);
        else setTimeout(poll, 20);
    })();
"""


def click_element(session, window, css):
    """A real pointer click on the centre of the first element matching `css`."""
    to_screen = page_to_screen(session, window)
    point = session.execute_async(ELEMENT_POINT, css)
    assert point, f"no {css} on the page"
    xdotool("mousemove", *map(str, to_screen(point)), "click", "1")


def program_env(hooks=(), assets=None, env=None):
    """The environment for the program: this one, with the test seams asked for."""
    full = dict(os.environ)
    if hooks:
        full["TESSARAVINE_TEST_HOOKS"] = ",".join(hooks)
    if assets:
        full["TESSARAVINE_TEST_ASSETS"] = os.path.abspath(assets)
    if env:
        full.update(env)
    return full


def write_settings(settings, instance=None):
    """Writes settings.json of the default instance, or of a named one, as the program reads it."""
    folder = os.path.join(os.environ["XDG_CONFIG_HOME"], "Tessaravine" + (f"-{instance}" if instance else ""))
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "settings.json"), "w", encoding="utf-8") as out:
        json.dump(settings, out)


def find_window(name, pid=None, timeout=START_TIMEOUT, log=lambda: ""):
    """A visible X window with exactly this title (of process `pid`, when given)."""
    deadline = time.monotonic() + timeout
    command = ["xdotool", "search", "--onlyvisible"]
    if pid is not None:
        command += ["--pid", str(pid)]
    command += ["--name", f"^{re.escape(name)}$"]
    while time.monotonic() < deadline:
        ids = subprocess.run(command, capture_output=True, text=True).stdout.split()
        if ids:
            return ids[0]
        time.sleep(0.1)
    raise AssertionError(f"no visible window {name!r} within {timeout} s; the log:\n{log()}")


def press_keys(window, *keys):
    """Real key presses (XTEST) into a window, after giving it the keyboard focus; there is no
    window manager under Xvfb, so the focus is set directly."""
    subprocess.run(["xdotool", "windowfocus", "--sync", str(window)], check=True, timeout=10)
    subprocess.run(["xdotool", "key", "--clearmodifiers", *keys], check=True, timeout=10)


def control_socket_path(instance=None):
    """Where the program listens, by the rule of the core's control_socket_path: TMPDIR when it is
    absolute (run_e2e.sh always sets one), else /tmp/tessaravine-<uid>."""
    tmpdir = os.environ.get("TMPDIR", "")
    folder = os.path.join(tmpdir, "tessaravine") if tmpdir.startswith("/") else f"/tmp/tessaravine-{os.getuid()}"
    name = f"control-{instance}.sock" if instance else "control.sock"
    return os.path.join(folder, name)


class ControlConnection:
    """A raw connection to the control socket: one JSON line out, one line back."""

    def __init__(self, path=None, timeout=START_TIMEOUT):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.settimeout(timeout)
        self.sock.connect(path or control_socket_path())
        self.reader = self.sock.makefile("rb")

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def call(self, request):
        """Sends a request (a dict, or a line of text) and returns the parsed reply."""
        line = request if isinstance(request, str) else json.dumps(request, separators=(",", ":"))
        self.sock.sendall(line.encode("utf-8") + b"\n")
        reply = self.reader.readline()
        if not reply:
            raise AssertionError("the app closed the connection without a reply")
        return json.loads(reply)

    def close(self):
        self.reader.close()
        self.sock.close()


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
