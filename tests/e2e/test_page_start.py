"""What the page gets when it starts and when it loads again, with the real program and its page,
followed through the link's test seam (the type and docId of each message the link sends): at
start the host's information and the whole state, then the tab of a file from the command line;
after the web process ended, every tab, the active one shown, then the host's information and
the state again. Also: `editor_message` answers every message the same way and fails only
without one."""

import os
import re

from tvtest import WORK, run_tests
from webdriver import Session

INSTANCE = "page-start"
LINK = r"^\[INFO\] Link: (.*)$"
HOST_PART = ["host", "windowState", "updateState", "theme", "settings", "keymap", "layout", "settingsChanged",
             "tabState"]
RELOADED = "the whole state goes to the page on tessaravine-ipc"

WAIT_FOR_HOST = """
    const done = arguments[arguments.length - 1];
    const deadline = Date.now() + 10000;
    (function poll() {
        const host = window.tessaravine && window.tessaravine.ui.host;
        if (host) done(host);
        else if (Date.now() > deadline) done(null);
        else setTimeout(poll, 20);
    })();
"""

session = None


def link_lines(log):
    return [match.group(1) for match in (re.match(LINK, line) for line in log.lines) if match]


# Sent whenever the spell worker has looked at the dictionaries, which can be before, between or
# after the start's own messages.
ANY_TIME = {"spellChanged"}


def sent_after(lines, marker, count):
    """The first `count` messages sent after the line `marker` (its last occurrence), leaving out
    those that come at any time."""
    start = len(lines) - 1 - lines[::-1].index(marker)
    sent = [line[len("sent "):] for line in lines[start + 1:] if line.startswith("sent ")]
    return [message for message in sent if message.split(" ")[0] not in ANY_TIME][:count]


def wait_for_sent(log, marker, count):
    while True:
        lines = link_lines(log)
        if marker in lines and len(sent_after(lines, marker, count)) == count:
            return sent_after(lines, marker, count)
        log.wait_for_line(LINK, after=len(log.lines))


def make_file(name):
    path = os.path.join(WORK, name)
    with open(path, "w", encoding="utf-8") as out:
        out.write(f"# {name}\n")
    return path


def test_at_start_the_page_gets_the_host_part_then_the_tab_of_the_file():
    global session
    session = Session(f"--instance={INSTANCE}", make_file("start.md"), hooks=("page", "link"))
    sent = wait_for_sent(session.log, "ready", len(HOST_PART) + 3)
    assert sent == HOST_PART + ["open t1", "show t1", "tabState"], session.log.text()
    host = session.execute_async(WAIT_FOR_HOST)
    assert host and host["platform"] == "linux" and host["writeAcks"] is True and host["instance"] == INSTANCE, host


def test_editor_message_takes_any_message_and_fails_only_without_one():
    for message in (5, "ready?", [], {"type": "noSuchType"}, {"type": "dirty", "docId": 7}):
        assert session.invoke("editor_message", {"message": message}) == ("ok", None), message
    assert session.invoke("editor_message", {}) == ("error", "Parameter message is required.")


def test_after_the_web_process_ended_the_new_page_gets_every_tab_then_the_host_part():
    # The session ends with the web process it drove: from here on only the log is read.
    session.execute("window.__tvIpc.invoke('test_hook', { action: 'terminate', docId: 'old-page' }); return true;")
    session.log.wait_for_line("^\\[INFO\\] Link: " + re.escape(RELOADED) + "$")
    sent = wait_for_sent(session.log, RELOADED, len(HOST_PART) + 2)
    assert sent == ["open t1", "show t1"] + HOST_PART, session.log.text()
    assert "sent show old-page" not in link_lines(session.log)


def test_the_program_ends_with_the_session():
    session.close()


run_tests(globals())
