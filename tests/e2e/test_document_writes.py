"""A text the page saves reaches its file in the file's own bytes, with the real program: a
UTF-16LE file with a byte-order mark and CR LF line ends and a windows-1252 file, both from the
command line, hold the text within 2 s, and the page hears `written`; an untitled tab's text
lands in the private unsaved store. The texts go through the page's own bridge as a document
view sends them (`editor_message` with `changed`), and as real typing into the document view."""

import json
import os
import re
import stat
import subprocess
import time

from tvtest import START_TIMEOUT, WORK, find_window, run_tests
from webdriver import Session

TYPED = "abc \u00e9 \u20ac \u03a9\nsecond line"

WAIT_FOR_TABS = """
    const [count, done] = [arguments[0], arguments[arguments.length - 1]];
    const deadline = Date.now() + 10000;
    (function poll() {
        const ui = window.tessaravine && window.tessaravine.ui;
        const tabs = ui && ui.host ? ui.tabs.list() : [];
        if (tabs.length >= count) done(tabs.map((tab) => [tab.tabId, tab.path]));
        else if (Date.now() > deadline) done(null);
        else setTimeout(poll, 20);
    })();
"""


def make_file(name, data):
    path = os.path.join(WORK, name)
    with open(path, "wb") as out:
        out.write(data)
    return path


def read_bytes(path):
    with open(path, "rb") as source:
        return source.read()


def wait_for_bytes(path, expected, seconds):
    """Polls the file until it holds `expected`; what it holds at the end."""
    deadline = time.monotonic() + seconds
    while True:
        data = read_bytes(path)
        if data == expected or time.monotonic() > deadline:
            return data
        time.sleep(0.02)


def has_copy(folder):
    return os.path.isdir(folder) and any(name.endswith(".json") for name in os.listdir(folder))


def save(session, doc_id, text, seq):
    message = {"type": "changed", "docId": doc_id, "text": text, "seq": seq, "version": 0}
    assert session.invoke("editor_message", {"message": message}) == ("ok", None)


def test_a_saved_text_is_on_disk_in_each_files_own_bytes_within_two_seconds():
    utf16 = make_file("wide.txt", b"\xff\xfe" + "old\r\ntext\r\n".encode("utf-16-le"))
    legacy = make_file("legacy.txt", "caf\u00e9\n".encode("cp1252"))
    with Session("--instance=document-writes", utf16, legacy, hooks=("link",)) as session:
        tabs = session.execute_async(WAIT_FOR_TABS, 2)
        assert tabs, session.log.text()
        ids = {path: tab_id for tab_id, path in tabs}
        save(session, ids[utf16], TYPED.replace("\n", "\r\n"), 1)
        save(session, ids[legacy], TYPED, 1)
        wide = b"\xff\xfe" + TYPED.replace("\n", "\r\n").encode("utf-16-le")
        assert wait_for_bytes(utf16, wide, 2.0) == wide
        # Omega is not in the code page: the code page's writer writes it as a character reference.
        narrow = "abc \u00e9 \u20ac &#937;\nsecond line".encode("cp1252")
        assert narrow[4] == 0xE9 and narrow[6] == 0x80
        assert wait_for_bytes(legacy, narrow, 2.0) == narrow
        # The link's seam logs each message it hands the page.
        for doc_id in (ids[utf16], ids[legacy]):
            session.log.wait_for_line(rf"^\[INFO\] Link: sent written {re.escape(doc_id)}$")


def test_an_untitled_tabs_text_lands_in_the_private_unsaved_store():
    with Session("--instance=document-writes-untitled") as session:
        tabs = session.execute_async(WAIT_FOR_TABS, 1)
        assert tabs and tabs[0][1] is None, tabs
        save(session, tabs[0][0], "typed into the untitled tab", 1)
        folder = os.path.join(os.environ["XDG_CONFIG_HOME"], "Tessaravine-document-writes-untitled", "unsaved")
        deadline = time.monotonic() + 2.0
        while not has_copy(folder) and time.monotonic() < deadline:
            time.sleep(0.02)
        # The copy is written through a temporary file renamed over it: once it is there, it is alone.
        names = os.listdir(folder)
        assert len(names) == 1 and names[0].endswith(".json"), names
        copy = os.path.join(folder, names[0])
        assert stat.S_IMODE(os.stat(copy).st_mode) == 0o600
        assert stat.S_IMODE(os.stat(folder).st_mode) == 0o700
        with open(copy, encoding="utf-8") as source:
            assert json.load(source)["text"] == "typed into the untitled tab"



# Typed for real: a letter of the code page, the euro sign (0x80 there) and one it lacks.
TYPED_KEYS = "abc \u00e9 \u20ac \u03a9"

WAIT_FOR_EDITOR = """
    const done = arguments[arguments.length - 1];
    const deadline = Date.now() + 10000;
    (function poll() {
        const view = document.querySelector('.tv-view.is-active');
        const content = view && view.querySelector('.cm-editor .cm-content');
        if (content && document.activeElement === content) done(view.dataset.docId);
        else if (Date.now() > deadline) done(null);
        else setTimeout(poll, 20);
    })();
"""

SHOWN_TEXT = "const d = window.tessaravine; return d.docs.get(arguments[0]).text;"


def type_into_the_active_view(session, keys):
    doc_id = session.execute_async(WAIT_FOR_EDITOR)
    assert doc_id, session.log.text()
    window = find_window("Tessaravine", log=session.log.text)
    subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True, timeout=10)
    subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+End"], check=True, timeout=10)
    # One character at a time: xdotool maps a spare key to each letter the keyboard lacks, and
    # the window must see that mapping before the next one replaces it.
    for character in keys:
        subprocess.run(["xdotool", "type", "--delay", "60", character], check=True, timeout=10)
        time.sleep(0.05)
    return doc_id


def wait_for(condition, what, timeout=START_TIMEOUT):
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value or time.monotonic() > deadline:
            assert value, what
            return value
        time.sleep(0.02)


def test_typed_text_is_on_disk_within_two_seconds_in_each_files_own_bytes():
    cases = [
        ("typed-wide.txt", b"\xff\xfe" + "old\r\ntext\r\n".encode("utf-16-le"),
         b"\xff\xfe" + f"old\r\ntext\r\n{TYPED_KEYS}".encode("utf-16-le")),
        # The code page's writer writes the omega as a character reference.
        ("typed-legacy.txt", "caf\u00e9\n".encode("cp1252"), "caf\u00e9\nabc \xe9 \u20ac &#937;".encode("cp1252")),
    ]
    assert cases[1][2].endswith(b"abc \xe9 \x80 &#937;")
    for name, before, expected in cases:
        path = make_file(name, before)
        with Session(f"--instance=typed-{name[:-4]}", path) as session:
            doc_id = type_into_the_active_view(session, TYPED_KEYS)
            shown = lambda: session.execute(SHOWN_TEXT, doc_id)
            wait_for(lambda: shown().endswith(TYPED_KEYS), f"{name}: the view shows {shown()!r}")
            data = wait_for_bytes(path, expected, 2.0)
            assert data == expected, (name, data, expected)


run_tests(globals())
