"""Outside changes with the real program: typing survives another process writing the file,
whether the outside write lands inside the page's 300 ms wait or while the host's write waits
(the "holdWrites" seam); both sides changing one line keep the typing with the conflict note,
and "Use the disk version" puts the disk text back; a file deleted while typing is not written
until it comes back with its old text; an agent's `replace` (through the "editor" seam) is
flashed, and "Undo agent change" takes it back, the file following."""

import json
import os
import re
import subprocess
import time

from tvtest import WORK, find_window, press_keys, run_tests
from webdriver import Session

WAIT_FOR_TABS = """
    const [count, done] = [arguments[0], arguments[arguments.length - 1]];
    const deadline = Date.now() + 10000;
    (function poll() {
        const ui = window.tessaravine && window.tessaravine.ui;
        const tabs = ui && ui.host ? ui.tabs.list() : [];
        const views = window.tessaravine ? window.tessaravine.docs : new Map();
        if (tabs.length >= count && tabs.every((tab) => views.has(tab.tabId))) done(tabs.map((tab) => tab.tabId));
        else if (Date.now() > deadline) done(null);
        else setTimeout(poll, 20);
    })();
"""

# Polls a page expression (a function body returning a value) until it is truthy.
WAIT_FOR = """
    const done = arguments[arguments.length - 1];
    const probe = () => { %s };
    const deadline = Date.now() + 10000;
    (function poll() {
        let value = null;
        try { value = probe(); } catch (error) { value = null; }
        if (value || Date.now() > deadline) done(value || null);
        else setTimeout(poll, 20);
    })();
"""

TEXT_OF = "return window.tessaravine.docs.get(arguments[0]).text;"


def make_file(name, data):
    path = os.path.join(WORK, name)
    with open(path, "wb") as out:
        out.write(data)
    return path


def read_bytes(path):
    try:
        with open(path, "rb") as source:
            return source.read()
    except FileNotFoundError:
        return None


def wait_for_bytes(path, expected, seconds=5.0):
    deadline = time.monotonic() + seconds
    while True:
        data = read_bytes(path)
        if data == expected or time.monotonic() > deadline:
            return data
        time.sleep(0.02)


def utf16(text):
    return b"\xff\xfe" + text.replace("\n", "\r\n").encode("utf-16-le")


def wait_for(session, body):
    return session.execute_async(WAIT_FOR % body)


def type_at_start(session, text):
    """Real keys into the shown editor, with the caret at the start of the text."""
    editor = session.find(".tv-view.is-active .cm-content")
    session.click(editor)
    session.execute("""
        const view = window.tessaravine.docs.get(window.tessaravine.active).view;
        view.dispatch({ selection: { anchor: 0 } });
        view.focus();
    """)
    session.send_keys(editor, text)


def click(session, css):
    """Clicks once the bar stopped sliding: WebDriver refuses an element on the move."""
    probe = "const b = document.querySelector(%r); return b && b.closest('.tv-agentbar').getAnimations().length === 0;"
    assert wait_for(session, probe % css)
    session.click(session.find(css))


def hold_writes(session, hold):
    assert session.invoke("test_hook", {"action": "holdWrites", "hold": hold}) == ("ok", None)


def append_by_another_process(path, data):
    # This test is the other process: the program sees a write it did not make.
    with open(path, "ab") as out:
        out.write(data)


def test_typing_survives_a_line_appended_inside_the_pages_wait():
    path = make_file("appended.txt", utf16("one\ntwo\n"))
    with Session("--instance=outside-wait", path, hooks=("page",)) as session:
        tabs = session.execute_async(WAIT_FOR_TABS, 1)
        assert tabs, session.log.text()
        type_at_start(session, "top ")
        append_by_another_process(path, "three\r\n".encode("utf-16-le"))
        merged = "top one\ntwo\nthree\n"
        assert wait_for(session, f"return window.tessaravine.docs.get('{tabs[0]}').text === {merged!r};")
        assert wait_for_bytes(path, utf16(merged)) == utf16(merged)


def test_typing_survives_a_line_appended_while_the_hosts_write_waits():
    path = make_file("held.txt", utf16("one\ntwo\n"))
    with Session("--instance=outside-held", path, hooks=("page",)) as session:
        tabs = session.execute_async(WAIT_FOR_TABS, 1)
        assert tabs, session.log.text()
        hold_writes(session, True)
        mark = len(session.log.lines)
        type_at_start(session, "top ")
        session.log.wait_for_line(r"^\[INFO\] A write waits$", after=mark)
        append_by_another_process(path, "three\r\n".encode("utf-16-le"))
        merged = "top one\ntwo\nthree\n"
        assert wait_for(session, f"return window.tessaravine.docs.get('{tabs[0]}').text === {merged!r};")
        hold_writes(session, False)
        assert wait_for_bytes(path, utf16(merged)) == utf16(merged)


def test_both_sides_changing_one_line_keep_the_typing_and_the_disk_version_comes_back_on_request():
    path = make_file("conflict.md", b"alpha\n\nomega\n")
    with Session("--instance=outside-conflict", path, hooks=("page",)) as session:
        tabs = session.execute_async(WAIT_FOR_TABS, 1)
        assert tabs, session.log.text()
        hold_writes(session, True)
        mark = len(session.log.lines)
        type_at_start(session, "mine ")
        session.log.wait_for_line(r"^\[INFO\] A write waits$", after=mark)
        with open(path, "wb") as out:
            out.write(b"theirs alpha\n\nomega\n")
        note = wait_for(session, "const bar = document.querySelector('.tv-agentbar-text'); return bar && bar.textContent;")
        assert note == "1 change from disk was not applied, because you edited the same place.", note
        assert session.execute(TEXT_OF, tabs[0]) == "mine alpha\n\nomega\n"
        click(session, '.tv-view.is-active [data-fk="agentbar:disk"]')
        assert session.execute(TEXT_OF, tabs[0]) == "theirs alpha\n\nomega\n"
        hold_writes(session, False)
        assert wait_for_bytes(path, b"theirs alpha\n\nomega\n") == b"theirs alpha\n\nomega\n"
        assert wait_for(session, f"return !window.tessaravine.docs.get('{tabs[0]}').isDirty;")


def test_a_file_deleted_while_typing_is_written_only_once_it_is_back_with_its_old_text():
    # Not ASCII, so that the file reads as windows-1252 and not as UTF-8.
    original = "d\u00e9j\u00e0\ntwo\n".encode("cp1252")
    path = make_file("deleted.txt", original)
    with Session("--instance=outside-deleted", path, hooks=("page",)) as session:
        tabs = session.execute_async(WAIT_FOR_TABS, 1)
        assert tabs, session.log.text()
        os.remove(path)
        label = wait_for(session, "const t = document.querySelector('.tv-tab.is-deleted .tv-deleted'); return t && t.textContent;")
        assert label == "Deleted", label
        type_at_start(session, "\u00e9t\u00e9 ")
        # The typing is sent and held: no file comes back however long one waits for it.
        assert wait_for(session, f"return window.tessaravine.docs.get('{tabs[0]}').isDirty;")
        time.sleep(1.0)
        assert read_bytes(path) is None
        with open(path, "wb") as out:
            out.write(original)
        typed = "\u00e9t\u00e9 d\u00e9j\u00e0\ntwo\n".encode("cp1252")
        assert wait_for_bytes(path, typed) == typed
        assert wait_for(session, "return !document.querySelector('.tv-tab.is-deleted');")
        assert wait_for(session, f"return !window.tessaravine.docs.get('{tabs[0]}').isDirty;")


def test_an_agent_replace_is_flashed_and_undone_on_its_own_and_the_file_follows():
    path = make_file("agent.md", b"# Notes\n\nThe old word.\n")
    with Session("--instance=outside-agent", path, hooks=("page",)) as session:
        tabs = session.execute_async(WAIT_FOR_TABS, 1)
        assert tabs, session.log.text()
        answer = session.invoke("test_hook", {"action": "editor", "docId": tabs[0], "op": "replace",
                                              "args": {"oldText": "old", "newText": "new"}})
        assert answer == ("ok", {"result": {"replacements": 1}}), answer
        assert wait_for(session, "return document.querySelector('.tv-view.is-active .cm-flash');")
        replaced = b"# Notes\n\nThe new word.\n"
        assert wait_for_bytes(path, replaced) == replaced
        refused = session.invoke("test_hook", {"action": "editor", "docId": tabs[0], "op": "replace",
                                               "args": {"oldText": "missing"}})
        assert refused == ("ok", {"error": "oldText was not found."}), refused
        click(session, '.tv-view.is-active [data-fk="agentbar:undo"]')
        assert session.execute(TEXT_OF, tabs[0]) == "# Notes\n\nThe old word.\n"
        assert wait_for_bytes(path, b"# Notes\n\nThe old word.\n") == b"# Notes\n\nThe old word.\n"


RELOADED = "the whole state goes to the page on tessaravine-ipc"


def screen_point(session, selector):
    """The screen point at the middle of an element: the web view stands at the window's bottom
    right (the menu bar above it)."""
    window = find_window("Tessaravine", log=session.log.text)
    geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], check=True, capture_output=True,
                              text=True, timeout=10).stdout
    fields = dict(line.split("=", 1) for line in geometry.split())
    box = session.execute("""
        const box = document.querySelector(arguments[0]).getBoundingClientRect();
        return {x: box.left + box.width / 2, y: box.top + box.height / 2,
                dx: window.outerWidth - window.innerWidth, dy: window.outerHeight - window.innerHeight};
    """, selector)
    return int(fields["X"]) + box["dx"] + int(box["x"]), int(fields["Y"]) + box["dy"] + int(box["y"])


def sent_after_reload(log, count):
    """The first `count` messages the link sent after the last reload, once they are sent."""
    while True:
        lines = [m.group(1) for m in (re.match(r"^\[INFO\] Link: (.*)$", line) for line in log.lines) if m]
        if RELOADED in lines:
            start = len(lines) - 1 - lines[::-1].index(RELOADED)
            sent = [line[len("sent "):] for line in lines[start + 1:] if line.startswith("sent ")]
            if len(sent) >= count:
                return sent[:count]
        log.wait_for_line(r"^\[INFO\] Link: ", after=len(log.lines))


def unsaved_texts(instance):
    folder = os.path.join(os.environ["XDG_CONFIG_HOME"], f"Tessaravine-{instance}", "unsaved")
    texts = []
    for name in sorted(os.listdir(folder)) if os.path.isdir(folder) else []:
        with open(os.path.join(folder, name), encoding="utf-8") as source:
            texts.append(json.load(source)["text"])
    return texts


def test_after_the_web_process_ended_the_tabs_and_their_texts_are_back_and_typing_saves_as_before():
    instance = "outside-reload"
    written = make_file("written.md", b"written\n")
    deleted = make_file("deleted.md", b"deleted\n")
    with Session(f"--instance={instance}", hooks=("page", "link")) as session:
        tabs = session.execute_async(WAIT_FOR_TABS, 1)
        assert tabs, session.log.text()
        type_at_start(session, "untitled text")
        deadline = time.monotonic() + 5
        while unsaved_texts(instance) != ["untitled text"] and time.monotonic() < deadline:
            time.sleep(0.05)
        assert unsaved_texts(instance) == ["untitled text"]
        urls = ["file://" + deleted, "file://" + written]
        assert session.invoke("test_hook", {"action": "open", "urls": urls}) == ("ok", None)
        tabs = session.execute_async(WAIT_FOR_TABS, 3)
        assert tabs and len(tabs) == 3, tabs
        assert wait_for(session, f"return window.tessaravine.active === '{tabs[2]}';")
        os.remove(deleted)
        assert wait_for(session, "return window.tessaravine.ui.tabs.list()[1].deletedOnDisk;")
        # Typing into the hidden tab of the deleted file, as its editor takes it.
        session.execute("""
            const view = window.tessaravine.docs.get(arguments[0]).view;
            view.dispatch({ changes: { from: 0, insert: "held " }, userEvent: "input.type" });
        """, tabs[1])
        type_at_start(session, "typed ")
        assert wait_for_bytes(written, b"typed written\n") == b"typed written\n"
        time.sleep(0.5)  # the held typing reached the host, which keeps it
        assert read_bytes(deleted) is None

        # Where the untitled tab stands in the strip; the reloaded page draws the same strip there.
        untitled_tab = screen_point(session, f'.tv-chrome .tv-tab[data-tab="{tabs[0]}"]')

        # WebKitWebDriver deletes the session when the web process it drove ends, and a new session
        # would start a new program: from here on the log, the files and real keys and pointer.
        session.execute("window.__tvIpc.invoke('test_hook', { action: 'terminate', docId: 'old-page' }); return true;")
        opened = sent_after_reload(session.log, 4)
        assert opened[:3] == [f"open {tab}" for tab in tabs], session.log.text()
        assert opened[3] == f"show {tabs[2]}", opened
        assert unsaved_texts(instance) == ["untitled text"]

        # Real keys into the reloaded page's shown editor: they are saved as before.
        window = find_window("Tessaravine", log=session.log.text)
        time.sleep(1.0)
        press_keys(window, "ctrl+End", "x")
        assert wait_for_bytes(written, b"typed written\nx") == b"typed written\nx", session.log.text()
        # The deleted file comes back with its old text: the typing it held is written then.
        with open(deleted, "wb") as out:
            out.write(b"deleted\n")
        assert wait_for_bytes(deleted, b"held deleted\n") == b"held deleted\n", session.log.text()

        # The untitled tab's text is back in the reloaded page: a key typed at its end keeps it whole.
        subprocess.run(["xdotool", "mousemove", "--sync", str(untitled_tab[0]), str(untitled_tab[1]), "click", "1"],
                       check=True, timeout=10)
        time.sleep(0.5)
        press_keys(window, "ctrl+End", "y")
        deadline = time.monotonic() + 5
        while unsaved_texts(instance) != ["untitled texty"] and time.monotonic() < deadline:
            time.sleep(0.05)
        assert unsaved_texts(instance) == ["untitled texty"], session.log.text()


run_tests(globals())
