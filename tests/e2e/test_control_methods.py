"""The control methods of the real program, called through its socket as agents call them: open
shows a file in a background tab, editor read answers what was typed in the page, editor replace
reaches the file on disk in the file's own encoding, updateSettings rounds the zoom into
settings.json, and closing an untitled tab that holds text is refused with unsavedText."""

import json
import os
import time

from tvtest import START_TIMEOUT, WORK, ControlConnection, control_socket_path, run_tests, wait_until
from webdriver import Session

INSTANCE = "control-methods"
SETTINGS = os.path.join(os.environ["XDG_CONFIG_HOME"], f"Tessaravine-{INSTANCE}", "settings.json")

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

PAGE_TABS = "return window.tessaravine.ui.tabs.list().map((tab) => tab.tabId);"


class Agent:
    """One connection of a tool (not a second start): every request meets the permissions."""

    def __init__(self):
        self.connection = ControlConnection(control_socket_path(INSTANCE))
        self.next_id = 0

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.connection.close()

    def call(self, method, params=None):
        self.next_id += 1
        request = {"id": self.next_id, "method": method}
        if params is not None:
            request["params"] = params
        reply = self.connection.call(request)
        assert reply["id"] == self.next_id, reply
        return reply

    def result(self, method, params=None):
        reply = self.call(method, params)
        assert "result" in reply, reply
        return reply["result"]


def write_text(path, text):
    with open(path, "w", encoding="utf-8") as out:
        out.write(text)


def test_agents_open_read_edit_set_and_close_through_the_socket():
    front = os.path.join(WORK, "front.md")
    back = os.path.join(WORK, "back.md")
    wide = os.path.join(WORK, "wide.txt")
    write_text(front, "front\n")
    write_text(back, "back\n")
    with open(wide, "wb") as out:
        out.write(b"\xff\xfe" + "wide text\n".encode("utf-16-le"))

    with Session(f"--instance={INSTANCE}", front, hooks=("page",)) as session, Agent() as agent:
        front_id = session.execute_async(ACTIVE_EDITOR)
        assert front_id, session.log.text()

        # open: a background tab; the page gets it, the front tab stays shown.
        opened = agent.result("open", {"paths": [back]})["tabs"]
        assert [(tab["path"], tab["active"]) for tab in opened] == [(back, False)], opened
        back_id = opened[0]["tabId"]
        wait_until(lambda: back_id in session.execute(PAGE_TABS), "the page did not get the opened tab")
        assert session.execute_async(ACTIVE_EDITOR) == front_id
        assert agent.result("listTabs")["activeTabId"] == front_id

        # editor read: what WebDriver typed into the page.
        content = session.find(".tv-view.is-active .cm-content")
        session.send_keys(content, "typed ")
        read = lambda: agent.result("editor", {"op": "read", "tabId": front_id})["text"]
        wait_until(lambda: "typed " in read(), f"editor read does not answer the typing ({read()!r})")

        # editor replace: the page changes its text and saves it to the file in UTF-16LE.
        wide_id = agent.result("open", {"paths": [wide], "focus": True})["tabs"][0]["tabId"]
        answer = agent.result("editor", {"op": "replace", "tabId": wide_id,
                                         "args": {"oldText": "wide", "newText": "narrow"}})
        assert answer == {"replacements": 1}, answer
        expected = b"\xff\xfe" + "narrow text\n".encode("utf-16-le")

        def on_disk():
            with open(wide, "rb") as source:
                return source.read() == expected
        wait_until(on_disk, "the replaced text did not reach the file in its encoding")

        # updateSettings: the zoom is stored rounded, and the saver writes it.
        assert agent.result("updateSettings", {"zoom": 1.26})["zoom"] == 1.3

        def saved_zoom():
            try:
                with open(SETTINGS, encoding="utf-8") as source:
                    return json.load(source).get("zoom") == 1.3
            except (OSError, ValueError):
                return False
        wait_until(saved_zoom, "settings.json does not hold the zoom 1.3")

        # closeTab: an untitled tab with text is not closed by an agent.
        untitled = agent.result("new")["tab"]
        assert untitled["path"] is None, untitled
        agent.result("editor", {"op": "setText", "tabId": untitled["tabId"], "args": {"text": "draft\n"}})
        described = lambda: [tab for tab in agent.result("listTabs")["tabs"] if tab["tabId"] == untitled["tabId"]]
        wait_until(lambda: described()[0]["dirty"], "the host does not know the untitled tab's text")
        refused = agent.call("closeTab", {"tabId": untitled["tabId"]})
        assert refused.get("error", {}).get("code") == "unsavedText", refused
        assert described(), "the tab is still open"


run_tests(globals())
