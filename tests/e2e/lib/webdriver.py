"""A small W3C WebDriver client for WebKitWebDriver driving the real program (--automation)."""

import json
import socket
import subprocess
import time
import urllib.error
import urllib.request

from tvtest import APP, LineLog, program_env

# The key of an element reference in W3C WebDriver answers.
ELEMENT_KEY = "element-6066-11e4-a52e-4f735466cecf"


class WebDriverError(AssertionError):
    pass


def _free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Session:
    """Starts WebKitWebDriver, which starts the program with --automation and drives its page.

    The program inherits the driver's environment (with the test seams asked for) and its
    standard error, which `log` follows. `binary` may be a script that runs the program (to learn
    its exit status, say).
    """

    def __init__(self, *args, hooks=(), assets=None, env=None, timeout=20.0, binary=APP):
        self.port = _free_port()
        self.driver = subprocess.Popen(["WebKitWebDriver", f"--port={self.port}"],
                                       env=program_env(hooks=hooks, assets=assets, env=env),
                                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.log = LineLog(self.driver.stderr)
        self.timeout = timeout
        try:
            self._wait_for_driver()
            capabilities = {"webkitgtk:browserOptions": {"binary": binary, "args": ["--automation", *args]}}
            answer = self._call("POST", "/session", {"capabilities": {"alwaysMatch": capabilities}})
            self.id = answer["sessionId"]
        except BaseException:
            # No session, so no close() will come: the driver (and a program it started) must
            # not outlive the failed start.
            self._stop_driver()
            raise

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def _wait_for_driver(self):
        deadline = time.monotonic() + self.timeout
        while time.monotonic() < deadline:
            try:
                self._call("GET", "/status")
                return
            except (OSError, WebDriverError):
                time.sleep(0.05)
        raise WebDriverError("WebKitWebDriver did not start")

    def _call(self, method, path, body=None):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(f"http://127.0.0.1:{self.port}{path}", method=method, data=data,
                                         headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=self.timeout) as response:
                return json.load(response).get("value")
        except urllib.error.HTTPError as error:
            value = json.load(error).get("value", {})
            raise WebDriverError(f"{method} {path}: {value.get('error')}: {value.get('message')}") from None

    def _session(self, method, path, body=None):
        return self._call(method, f"/session/{self.id}{path}", body)

    def execute(self, script, *args):
        """Runs a function body in the page and returns its result."""
        return self._session("POST", "/execute/sync", {"script": script, "args": list(args)})

    def execute_async(self, script, *args):
        """Runs a function body whose last argument is the callback that delivers the result."""
        return self._session("POST", "/execute/async", {"script": script, "args": list(args)})

    def invoke(self, command, args=None):
        """Invokes a host command from the page; returns ("ok", value) or ("error", message)."""
        return tuple(self.execute_async("""
            const done = arguments[arguments.length - 1];
            window.__tvIpc.invoke(arguments[0], arguments[1])
                .then((value) => done(['ok', value]), (error) => done(['error', String(error.message)]));
        """, command, args if args is not None else {}))

    def start_invoke(self, command, args=None):
        """Invokes a host command without waiting; `finish_invoke` collects its answer."""
        self.execute("""
            window.__testCall = window.__tvIpc.invoke(arguments[0], arguments[1])
                .then((value) => ['ok', value], (error) => ['error', String(error.message)]);
        """, command, args if args is not None else {})

    def finish_invoke(self):
        return tuple(self.execute_async("window.__testCall.then(arguments[arguments.length - 1]);"))

    def url(self):
        return self._session("GET", "/url")

    def title(self):
        return self._session("GET", "/title")

    def find(self, css):
        return self._session("POST", "/element", {"using": "css selector", "value": css})[ELEMENT_KEY]

    def click(self, element):
        self._session("POST", f"/element/{element}/click", {})

    def send_keys(self, element, text):
        self._session("POST", f"/element/{element}/value", {"text": text})

    def text(self, element):
        return self._session("GET", f"/element/{element}/text")

    def close(self):
        if self.driver.poll() is not None:
            return
        try:
            self._session("DELETE", "")
        except (OSError, WebDriverError):
            pass
        self._stop_driver()

    def _stop_driver(self):
        self.driver.terminate()
        try:
            self.driver.wait(10)
        except subprocess.TimeoutExpired:
            self.driver.kill()
            self.driver.wait()
