"""Kept edits and the save on request in the real program: a kept copy of notes.md in the unsaved
store before start opens notes.md with its recovery bar; the bar's actions, sent through the
page's shell client, open the kept text in a dirty tab "recovered_notes.md" and discard another
copy's file. A UTF-16LE file with a byte-order mark, typed into with real keys and saved at once
with Ctrl+S, holds the text in UTF-16LE with its mark, and its tab is clean."""

import json
import os
import re
import subprocess
import time

from tvtest import START_TIMEOUT, WORK, find_window, run_tests, wait_until
from webdriver import Session

INSTANCE = "kept-edits"
STORE = os.path.join(os.environ["XDG_CONFIG_HOME"], f"Tessaravine-{INSTANCE}", "unsaved")

TABS = """
    const [want, done] = [arguments[0], arguments[arguments.length - 1]];
    const deadline = Date.now() + 10000;
    (function poll() {
        const debug = window.tessaravine;
        const tabs = debug && debug.ui && debug.ui.host ? debug.ui.tabs.list() : [];
        if (tabs.length >= want) {
            done(tabs.map((tab) => ({tabId: tab.tabId, path: tab.path, title: tab.title, dirty: tab.dirty})));
        } else if (Date.now() > deadline) done(null);
        else setTimeout(poll, 20);
    })();
"""

SHELL_CALL = """
    const done = arguments[arguments.length - 1];
    window.tessaravine.shellCall(arguments[0], arguments[1])
        .then((result) => done({result}), (error) => done({error: error.message}));
"""

RECOVERY_BAR = """
    const [docId, done] = [arguments[0], arguments[arguments.length - 1]];
    const deadline = Date.now() + 10000;
    (function poll() {
        const view = document.querySelector(`.tv-view[data-doc-id="${docId}"]`);
        const bar = view && view.querySelector('.tv-recoverybar');
        if (bar) done(bar.getAttribute('aria-label'));
        else if (Date.now() > deadline) done(null);
        else setTimeout(poll, 20);
    })();
"""


def put_kept_copy(key, path, text, base):
    os.makedirs(STORE, mode=0o700, exist_ok=True)
    copy = {"name": os.path.basename(path), "mode": "markdown", "text": text, "recoveredFrom": path,
            "base": base, "cause": "changedOnDisk"}
    with open(os.path.join(STORE, f"{key}.json"), "w", encoding="utf-8") as out:
        json.dump(copy, out)


def write_text(path, text):
    with open(path, "w", encoding="utf-8") as out:
        out.write(text)


def test_kept_copies_open_with_the_recovery_bar_and_its_actions_open_or_discard_them():
    notes = os.path.join(WORK, "notes.md")
    other = os.path.join(WORK, "other.md")
    write_text(notes, "on disk\n")
    write_text(other, "other on disk\n")
    put_kept_copy("a1", notes, "kept notes\n", "on disk\n")
    put_kept_copy("b1", other, "kept other\n", "other on disk\n")
    with Session(f"--instance={INSTANCE}", hooks=("page",)) as session:
        tabs = session.execute_async(TABS, 2)
        assert tabs, session.log.text()
        ids = {tab["path"]: tab["tabId"] for tab in tabs}
        assert set(ids) == {notes, other}, tabs
        assert session.execute_async(SHELL_CALL, "focusTab", {"tabId": ids[notes]}) == {"result": {"ok": True}}
        assert session.execute_async(RECOVERY_BAR, ids[notes]), session.log.text()

        answer = session.execute_async(SHELL_CALL, "recoveryAction", {"tabId": ids[notes], "action": "openSeparately"})
        assert answer == {"result": {"ok": True}}, answer
        tabs = session.execute_async(TABS, 3)
        recovered = [tab for tab in tabs if tab["title"] == "recovered_notes.md"]
        assert len(recovered) == 1 and recovered[0]["path"] is None and recovered[0]["dirty"], tabs
        text = lambda: session.execute("return window.tessaravine.docs.get(arguments[0]).text;", recovered[0]["tabId"])
        wait_until(lambda: text() == "kept notes\n", "the recovered tab does not show the kept text")
        with open(os.path.join(STORE, "a1.json"), encoding="utf-8") as source:
            stored = json.load(source)
        assert stored["name"] == "recovered_notes.md" and "cause" not in stored, stored

        answer = session.execute_async(SHELL_CALL, "recoveryAction", {"tabId": ids[other], "action": "discard"})
        assert answer == {"result": {"ok": True}}, answer
        assert not os.path.exists(os.path.join(STORE, "b1.json"))
        answer = session.execute_async(SHELL_CALL, "recoveryAction", {"tabId": ids[other], "action": "discard"})
        assert answer == {"error": "The tab has no kept edits."}, answer
        with open(other, encoding="utf-8") as source:
            assert source.read() == "other on disk\n"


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


def test_ctrl_s_saves_a_utf16_file_at_once_in_its_own_bytes_and_cleans_its_tab():
    path = os.path.join(WORK, "wide.txt")
    with open(path, "wb") as out:
        out.write(b"\xff\xfe" + "wide\n".encode("utf-16-le"))
    with Session(f"--instance={INSTANCE}-save", path, hooks=("page", "link")) as session:
        doc_id = session.execute_async(WAIT_FOR_EDITOR)
        assert doc_id, session.log.text()
        window = find_window("Tessaravine", log=session.log.text)
        subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True, timeout=10)
        subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+End"], check=True, timeout=10)
        # Saved at once, before the page's own save delay has passed: the save on request flushes the
        # page's pending edits and reads its text.
        subprocess.run(["xdotool", "type", "--delay", "20", "typed"], check=True, timeout=20)
        subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+s"], check=True, timeout=10)
        shown = lambda: session.execute("return window.tessaravine.docs.get(arguments[0]).text;", doc_id)
        wait_until(lambda: shown() == "wide\ntyped", f"the view does not show the typing ({shown()!r})")
        # The save asked the page to flush and read its text, which only a save on request does.
        session.log.wait_for_line(rf"^\[INFO\] Link: sent request {re.escape(doc_id)}$")
        expected = b"\xff\xfe" + "wide\ntyped".encode("utf-16-le")

        def saved():
            with open(path, "rb") as source:
                return source.read() == expected
        wait_until(saved, "the saved text is not in the file")
        clean = lambda: not session.execute_async(TABS, 1)[0]["dirty"]
        wait_until(clean, "the tab is still dirty after the save")


run_tests(globals())
