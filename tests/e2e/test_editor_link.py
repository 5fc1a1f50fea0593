"""The editor link with the real program and its page: what setup queues reaches the page in its
order right after the page's ready; a page that loads again gets nothing queued for the old one,
and its whole state is sent on the thread that noticed the reload. The test seam "link" logs the
type and docId of every message the link queues, sends or drops."""

import os
import re

from tvtest import WORK, App, run_tests, wait_until
from webdriver import Session

LINK = r"^\[INFO\] Link: (.*)$"
READY = r"^\[INFO\] Link: ready$"
EARLY_READY = r"^\[WARN\] The page sent ready before its connect\. The Shell waits for the connect\.$"


def link_lines(log):
    return [match.group(1) for match in (re.match(LINK, line) for line in log.lines) if match]


def wait_for_link_line(log, text):
    return log.wait_for_line("^\\[INFO\\] Link: " + re.escape(text) + "$")


def make_file(name):
    path = os.path.join(WORK, name)
    with open(path, "w", encoding="utf-8") as out:
        out.write(f"# {name}\n")
    return path


def test_the_first_ready_delivers_what_setup_queued_in_its_order():
    first, second = make_file("first.md"), make_file("second.md")
    with App(first, second, hooks=("link",)) as app:
        app.wait_for_line(READY)
        lines = link_lines(app.log)
        ready_at = lines.index("ready")
        queued = [line[len("queued "):] for line in lines[:ready_at] if line.startswith("queued ")]
        assert not any(line.startswith("sent ") for line in lines[:ready_at]), app.log_text()
        assert queued[0] == "host", queued
        assert "open t1" in queued and "open t2" in queued and queued.index("open t1") < queued.index("open t2"), queued
        # The flush runs under the lock that every sender takes: nothing comes between.
        while len(link_lines(app.log)) < ready_at + 1 + len(queued):
            app.log.wait_for_line(LINK, after=len(app.lines))
        flushed = link_lines(app.log)[ready_at + 1:ready_at + 1 + len(queued)]
        assert flushed == ["sent " + message for message in queued], app.log_text()


session = None


def test_sends_from_the_main_thread_and_from_workers_at_once_keep_each_senders_order():
    global session
    session = Session(hooks=("page", "link"))
    session.log.wait_for_line(READY)
    senders, count = 4, 100
    assert session.invoke("test_hook", {"action": "linkFlood", "senders": senders, "count": count}) == ("ok", None)
    sent = {}
    for line in link_lines(session.log):
        match = re.fullmatch(r"sent show f(\d+)-(\d+)", line)
        if match:
            sent.setdefault(int(match.group(1)), []).append(int(match.group(2)))
    # Sender 4 is the main thread.
    assert sent == {sender: list(range(count)) for sender in range(senders + 1)}, sent


def program_pid(driver_pid):
    """The program that WebKitWebDriver started: its child named tessaravine."""
    for name in os.listdir("/proc"):
        try:
            with open(f"/proc/{name}/stat", encoding="utf-8") as stat:
                command, rest = stat.read().rsplit(")", 1)
            if int(rest.split()[1]) == driver_pid and command.endswith("(tessaravine"):
                return int(name)
        except (OSError, ValueError):
            continue
    raise AssertionError("no program under WebKitWebDriver")


def anonymous_kib(pid):
    with open(f"/proc/{pid}/smaps_rollup", encoding="utf-8") as rollup:
        return next(int(line.split()[1]) for line in rollup if line.startswith("Anonymous:"))


def test_the_host_keeps_no_copy_of_a_large_message_once_the_page_has_it():
    pid = program_pid(session.driver.pid)
    before = anonymous_kib(pid)
    count, pad = 20, 2 * 1024 * 1024
    assert session.invoke("test_hook", {"action": "linkFlood", "senders": 1, "count": count, "pad": pad}) == ("ok", None)
    # Twenty such messages kept would be 40 MB. The bound leaves room for what the host loads
    # meanwhile (the spell checker's dictionary comes when the page first asks); the deliveries
    # may take a while on a loaded machine.
    wait_until(lambda: anonymous_kib(pid) - before < 6 * pad // 1024,
               lambda: f"the host to give back the messages' memory ({anonymous_kib(pid) - before} KiB more than before)",
               timeout=30)


def test_a_ready_before_its_connect_makes_the_connect_send_the_state_on_the_reload_thread():
    answer = session.execute_async("""
        const done = arguments[arguments.length - 1];
        const ipc = window.__tvIpc;
        ipc.invoke('editor_message', { message: { type: 'ready' } })
            .then(() => ipc.invoke('editor_connect', { channel: new ipc.Channel(() => {}) }))
            .then(() => done('connected'), (error) => done(error.message));
    """)
    assert answer == "connected", answer
    session.log.wait_for_line(EARLY_READY)
    wait_for_link_line(session.log, "the whole state goes to the page on tessaravine-reload")


def test_after_the_web_process_ended_nothing_for_the_old_page_reaches_the_new_one():
    # The old page goes away before it can hear the answer.
    session.execute("window.__tvIpc.invoke('test_hook', { action: 'terminate', docId: 'old-page' }); return true;")
    session.log.wait_for_line(r"^\[WARN\] The web view of window main ended \(it was ended\); the page is loaded again\.$")
    wait_for_link_line(session.log, "queued show old-page")
    wait_for_link_line(session.log, "connect 3")
    wait_for_link_line(session.log, "dropped show old-page")
    wait_for_link_line(session.log, "the whole state goes to the page on tessaravine-ipc")
    lines = link_lines(session.log)
    assert "sent show old-page" not in lines, session.log.text()
    assert lines.index("queued show old-page") < lines.index("connect 3") < lines.index("dropped show old-page")
    session.close()


run_tests(globals())
