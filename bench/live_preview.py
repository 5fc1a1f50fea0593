"""The live preview of a large document in the real program: how long from the request to open
the generated 5 MB Markdown document until the page is idle (its first screen drawn, then no
main-thread task over 50 ms for 500 ms), and the memory (PSS) of all the program's processes
beside a bare WebKitGTK page's. Run by live_preview_bench.mjs under the end-to-end tests' runner
(a virtual display and a private home); it prints the figures and their ratio, never a verdict.

Then typing at the start, middle and end of a 1 MB Markdown document in live preview: the
main-thread work per keystroke and the latency from the key event to the frame after the update,
beside a plain CodeMirror 6 editor (the same packages, the Markdown language, line wrapping and
history) that the benchmark puts into the same page, over the same text, with the same keys.

Arguments: the 5 MB document, the bare WebKitGTK program, the 1 MB document and the plain
editor's script (which sets window.benchPlainEditor).
"""

import os
import statistics
import subprocess
import sys
import time

from tvtest import START_TIMEOUT, ControlConnection, control_socket_path
from webdriver import Session

INSTANCE = "bench-preview"
ROUNDS = 3
IDLE_GOAL_MS = 2500
PSS_GOAL = 1.3
# A main-thread task longer than this breaks the quiet; the quiet has to last this long.
LONG_TASK_MS = 50
QUIET_MS = 500
# How long both programs settle before they are weighed: the caches of a page that just drew
# its first screen are still growing.
SETTLE_S = 2.0

# WebKitGTK has no Long Tasks API: a timer every PROBE_MS that comes late by more than
# LONG_TASK_MS saw a task that long on the main thread. The first screen counts once the active
# document holds the whole text in live preview and a frame has been drawn after that.
PROBE = """
    const [length, interval, longTask] = arguments;
    const now = () => performance.timeOrigin + performance.now();
    const probe = window.__benchProbe = {longTasks: [], firstScreen: null, now: now()};
    let last = now();
    let waiting = false;
    (function tick() {
        const t = now();
        if (t - last - interval > longTask) probe.longTasks.push([last, t]);
        last = t;
        probe.now = t;
        if (!waiting) {
            const d = window.tessaravine;
            const doc = d && d.active && d.docs.get(d.active);
            if (doc && doc.mode.mode === 'markdown' && doc.view.state.doc.length === length &&
                doc.view.contentDOM.querySelector('.cm-line')) {
                waiting = true;
                requestAnimationFrame(() => setTimeout(() => { probe.firstScreen = now(); }, 0));
            }
        }
        setTimeout(tick, interval);
    })();
"""

READ_PROBE = "const p = window.__benchProbe; return {longTasks: p.longTasks, firstScreen: p.firstScreen, now: p.now};"

WAIT_FOR_PAGE = """
    const done = arguments[arguments.length - 1];
    const deadline = Date.now() + 20000;
    (function poll() {
        if (window.tessaravine) done(true);
        else if (Date.now() > deadline) done(false);
        else setTimeout(poll, 20);
    })();
"""


def idle_at(first_screen, long_tasks):
    """The start of the first quiet stretch of QUIET_MS after the first screen (page time)."""
    at = first_screen
    for start, end in sorted(long_tasks):
        if end <= at:
            continue
        if start >= at + QUIET_MS:
            break
        at = end
    return at


def descendants(root):
    """`root` and every process below it, from the parent links in /proc."""
    children = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/stat", encoding="utf-8") as stat:
                # The name in parentheses may hold spaces: the fields after it are fixed.
                fields = stat.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        children.setdefault(int(fields[1]), []).append(int(name))
    found, todo = [], [root]
    while todo:
        pid = todo.pop()
        found.append(pid)
        todo.extend(children.get(pid, []))
    return found


def pss_kib(pids):
    """The summed proportional set size of these processes, their private part (which other
    programs on the machine do not share) and their names, each with its own PSS in KiB."""
    total, private, names = 0, 0, []
    for pid in pids:
        try:
            own = 0
            with open(f"/proc/{pid}/smaps_rollup", encoding="utf-8") as rollup:
                for line in rollup:
                    if line.startswith("Pss:"):
                        own = int(line.split()[1])
                    elif line.startswith(("Private_Clean:", "Private_Dirty:")):
                        private += int(line.split()[1])
            with open(f"/proc/{pid}/comm", encoding="utf-8") as comm:
                names.append((comm.read().strip(), own))
            total += own
        except OSError:
            continue
    return total, private, names


def named(names):
    """The processes with their PSS, as the report shows them."""
    return ", ".join(f"{name} {kib / 1024:.0f}" for name, kib in names)


def program_pid(driver_pid):
    """The program that WebKitWebDriver started (its one child that is no helper of its own)."""
    deadline = time.monotonic() + START_TIMEOUT
    while time.monotonic() < deadline:
        for pid in descendants(driver_pid)[1:]:
            try:
                with open(f"/proc/{pid}/comm", encoding="utf-8") as comm:
                    if comm.read().strip() == "tessaravine":
                        return pid
            except OSError:
                pass
        time.sleep(0.05)
    raise AssertionError("the program did not start under WebKitWebDriver")


def open_document(instance, path):
    """Opens `path`, focused, in the program of `instance` through its control socket."""
    with ControlConnection(control_socket_path(instance)) as connection:
        reply = connection.call({"id": 1, "method": "open", "params": {"paths": [path], "focus": True}})
    assert "result" in reply, reply


def wait_for_idle(session, seconds, what):
    """The probe's state once the page was quiet for QUIET_MS after its first screen, and the
    time it became idle."""
    deadline = time.monotonic() + seconds
    while True:
        state = session.execute(READ_PROBE)
        if state["firstScreen"] is not None:
            at = idle_at(state["firstScreen"], state["longTasks"])
            if state["now"] >= at + QUIET_MS:
                return state, at
        if time.monotonic() > deadline:
            raise AssertionError(f"{what} was not idle within {seconds} s: {state}")
        time.sleep(0.2)


def wait_for_first_screen(session):
    """Waits until the probe saw the first screen, then lets the page settle."""
    deadline = time.monotonic() + 60
    while session.execute(READ_PROBE)["firstScreen"] is None:
        assert time.monotonic() < deadline, "the document did not show within a minute"
        time.sleep(0.2)
    time.sleep(SETTLE_S)


def open_for_typing(session, instance, path, length):
    """Opens `path` in the started program of `instance` and arms the probes on its editor."""
    assert session.execute_async(WAIT_FOR_PAGE), session.log.text()
    session.execute(PROBE, length, 10, LONG_TASK_MS)
    open_document(instance, path)
    wait_for_first_screen(session)
    session.execute(OUR_EDITOR)
    session.execute(KEY_PROBE)


def open_and_wait_idle(path, length, instance):
    """One round: start the program, open the document, wait for the quiet; the times and PSS."""
    with Session(f"--instance={instance}", hooks=("page", "link")) as session:
        assert session.execute_async(WAIT_FOR_PAGE), session.log.text()
        app = program_pid(session.driver.pid)
        session.execute(PROBE, length, 10, LONG_TASK_MS)
        start = time.time() * 1000
        open_document(instance, path)
        state, at = wait_for_idle(session, 60, "the page")
        time.sleep(SETTLE_S)
        pss, private, names = pss_kib(descendants(app))
        tasks = [end - begin for begin, end in state["longTasks"] if end > start and begin < at]
        return {"first": state["firstScreen"] - start, "idle": at - start, "pss": pss, "private": private, "names": names,
                "longest": max(tasks, default=0), "tasks": len(tasks)}


def bare_page_pss(bare):
    """The PSS of the bare WebKitGTK page and its helpers, once it has shown its page and settled."""
    child = subprocess.Popen([bare, "stay"], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, text=True)
    try:
        if child.stdout.readline().strip() != "ready":
            raise AssertionError("the bare WebKitGTK page never said ready")
        time.sleep(SETTLE_S)
        return pss_kib(descendants(child.pid))
    finally:
        child.terminate()
        child.wait(10)


TYPING_GOAL_MS = 16
LATENCY_GOAL = 1.2
KEYS = 25
TYPED = "abcdefghijklmnopqrstuvwxy"

# Per key: the work of the key's own task (key event to the end of the task) and of the next
# frame's callbacks up to the last one (the editor measures there), and the time from the key
# event to a task after the frame that shows the change.
KEY_PROBE = """
    const probe = window.__benchKeys = [];
    window.addEventListener('keydown', (event) => {
        const start = performance.now();
        const entry = {work: null, latency: null};
        probe.push(entry);
        const channel = new MessageChannel();
        channel.port1.onmessage = () => {
            const taskWork = performance.now() - start;
            requestAnimationFrame((frame) => {
                entry.work = taskWork + (performance.now() - frame);
                setTimeout(() => { entry.latency = performance.now() - event.timeStamp; }, 0);
            });
        };
        channel.port2.postMessage(0);
    }, true);
"""

# The plain editor over the whole window, the program's own views hidden beneath it.
PLAIN_EDITOR = """
    const [text] = arguments;
    for (const view of document.querySelectorAll('.tv-view')) view.style.display = 'none';
    const host = document.createElement('div');
    host.style.cssText = 'position:fixed;inset:0;z-index:100000;background:white;overflow:hidden';
    host.className = 'bench-plain';
    document.body.append(host);
    const view = window.benchPlainEditor(text, host);
    view.dom.style.height = '100%';
    window.__benchView = view;
"""

OUR_EDITOR = "const d = window.tessaravine; window.__benchView = d.docs.get(d.active).view;"

# Puts the caret at `position`, scrolled into view, focused; answers once a frame is drawn.
PLACE_CARET = """
    const [position] = arguments;
    const done = arguments[arguments.length - 1];
    const view = window.__benchView;
    view.focus();
    view.dispatch({selection: {anchor: position}, scrollIntoView: true});
    requestAnimationFrame(() => setTimeout(() => done(true), 200));
"""

READ_KEYS = "const keys = window.__benchKeys; const all = keys.slice(); keys.length = 0; return all;"


def typing_positions(text):
    """Where the keys go: the start of a paragraph's line near the start, the middle and the end."""
    mark = "A paragraph with"
    first = text.find(mark)
    middle = text.find(mark, len(text) // 2)
    last = text.rfind(mark)
    utf16 = lambda index: len(text[:index].encode("utf-16-le")) // 2
    return [("start", utf16(first)), ("middle", utf16(middle)), ("end", utf16(last))]


def type_keys(session, position):
    """Types KEYS characters one by one at `position`; the work and latency of each key."""
    session.execute_async(PLACE_CARET, position)
    content = session.execute("return document.activeElement;")
    session.execute("window.__benchKeys.length = 0;")
    for char in TYPED[:KEYS]:
        session.send_keys(list(content.values())[0], char)
        deadline = time.monotonic() + 10
        while True:
            keys = session.execute("return window.__benchKeys.map((k) => k.latency);")
            if keys and keys[-1] is not None:
                break
            if time.monotonic() > deadline:
                raise AssertionError("a key was not drawn within 10 s")
            time.sleep(0.02)
    return [(key["work"], key["latency"]) for key in session.execute(READ_KEYS)]


def p95(values):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, round(0.95 * (len(ordered) - 1)))]


def typing(path, plain_script):
    """Typing in our live preview, then in the plain editor in a fresh window of the program."""
    with open(path, encoding="utf-8") as source:
        text = source.read()
    length = len(text.encode("utf-16-le")) // 2
    positions = typing_positions(text)
    results = {}
    for editor in ("ours", "plain"):
        # An instance of its own: one that ran before would bring back the documents it had open.
        instance = f"{INSTANCE}-typing-{editor}"
        with Session(f"--instance={instance}", hooks=("page", "link")) as session:
            assert session.execute_async(WAIT_FOR_PAGE), session.log.text()
            if editor == "ours":
                session.execute(PROBE, length, 10, LONG_TASK_MS)
                open_document(instance, path)
                wait_for_first_screen(session)
                session.execute(OUR_EDITOR)
            else:
                session.execute(plain_script)
                session.execute(PLAIN_EDITOR, text)
            session.execute(KEY_PROBE)
            for name, position in reversed(positions):
                # A later place first keeps the earlier ones where they were in the text.
                results[(editor, name)] = type_keys(session, position)
    return results


def print_typing(results, size):
    print(f"typing {KEYS} keys at the start, middle and end of a {size / (1024 * 1024):.1f} MB document:")
    print("  place    ours: work median/max, p95 latency   plain editor: work median/max, p95 latency   ratio")
    for name in ("start", "middle", "end"):
        ours, plain = results[("ours", name)], results[("plain", name)]
        row = []
        for keys in (ours, plain):
            work = [w for w, _ in keys]
            row.append(f"{statistics.median(work):6.1f}/{max(work):6.1f} ms  {p95([l for _, l in keys]):6.1f} ms")
        ratio = p95([l for _, l in ours]) / p95([l for _, l in plain])
        print(f"  {name:7}  {row[0]:>30}    {row[1]:>30}   {ratio:5.2f}")
    print(f"  goals: work per key <= {TYPING_GOAL_MS} ms; p95 latency ratio <= {LATENCY_GOAL}")


def main():
    path, bare = sys.argv[1], sys.argv[2]
    with open(path, encoding="utf-8") as source:
        text = source.read()
    length = len(text.encode("utf-16-le")) // 2
    ours, theirs = [], []
    # In turns, and never both at once: shared pages would be split between them.
    for round in range(ROUNDS):
        theirs.append(bare_page_pss(bare))
        # A fresh instance each round, so that each opens the document rather than bringing it
        # back from the round before.
        ours.append(open_and_wait_idle(path, length, f"{INSTANCE}-{round}"))
    idle = statistics.median(r["idle"] for r in ours)
    first = statistics.median(r["first"] for r in ours)
    longest = statistics.median(r["longest"] for r in ours)
    pss = statistics.median(r["pss"] for r in ours)
    bare_pss = statistics.median(p for p, _, _ in theirs)
    private = statistics.median(r["private"] for r in ours)
    bare_private = statistics.median(p for _, p, _ in theirs)
    print(f"live preview of a {len(text.encode()) / (1024 * 1024):.1f} MB document, median of {ROUNDS} rounds:")
    print(f"  open to first screen          {first:8.0f} ms")
    print(f"  open to idle                  {idle:8.0f} ms   (goal <= {IDLE_GOAL_MS} ms; "
          f"quiet = no task over {LONG_TASK_MS} ms for {QUIET_MS} ms; longest task {longest:.0f} ms)")
    print(f"  PSS, the program's processes  {pss / 1024:8.1f} MiB  ({named(ours[0]['names'])} MiB)")
    print(f"  PSS, a bare WebKitGTK page    {bare_pss / 1024:8.1f} MiB  ({named(theirs[0][2])} MiB)")
    print(f"  PSS ratio {pss / bare_pss:.2f} (goal <= {PSS_GOAL})")
    # PSS splits the shared libraries among every WebKit process on the machine, other people's too.
    print(f"  private memory {private / 1024:.1f} MiB against {bare_private / 1024:.1f} MiB, "
          f"ratio {private / bare_private:.2f}")
    idles = ", ".join(f"{r['first']:.0f}/{r['idle']:.0f} ({r['tasks']} long)" for r in ours)
    ours_mib = ", ".join(f"{r['pss'] / 1024:.0f}" for r in ours)
    bare_mib = ", ".join(f"{p / 1024:.0f}" for p, _, _ in theirs)
    print(f"  each round: first screen/idle {idles} ms; PSS {ours_mib} MiB against {bare_mib} MiB")
    if len(sys.argv) > 4:
        with open(sys.argv[4], encoding="utf-8") as script:
            plain_script = script.read()
        results = typing(sys.argv[3], plain_script)
        print_typing(results, os.path.getsize(sys.argv[3]))

if __name__ == "__main__":
    main()
