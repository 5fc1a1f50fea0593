"""Table mode against plain mode in the real program: each CSV file opened from the control socket
(table mode), and the same bytes as a text file (plain mode). For each: open to idle (the first
screen drawn, then no main-thread task over 50 ms for 500 ms), scrolling from top to bottom (the
95th percentile of frame times) and keystrokes at the end of the last row (the main-thread work
of each). Run by table_mode_bench.mjs under the end-to-end tests' runner (a virtual display and a
private home); it prints the figures and their ratios, never a verdict.

Arguments: pairs of paths, a CSV file and its text twin.
"""

import os
import statistics
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from live_preview import LONG_TASK_MS, WAIT_FOR_PAGE, open_document, wait_for_idle  # noqa: E402
from webdriver import Session  # noqa: E402

INSTANCE = "bench-tables"
ROUNDS = int(os.environ.get("BENCH_RUNS", "3"))
KEYS = 10
SCROLL_STEPS = 80
TARGETS = {"open": 10, "scroll": 1.5, "key": 16}

# WebKitGTK has no Long Tasks API: a timer every 10 ms that comes late by more than LONG_TASK_MS
# saw a task that long. The first screen counts once the active document holds the whole text in
# the asked mode with its first row or line drawn, and a frame has been drawn after that.
PROBE = """
    const [length, mode, longTask] = arguments;
    const now = () => performance.timeOrigin + performance.now();
    const probe = window.__benchProbe = {longTasks: [], firstScreen: null, now: now()};
    let last = now();
    let waiting = false;
    (function tick() {
        const t = now();
        if (t - last - 10 > longTask) probe.longTasks.push([last, t]);
        last = t;
        probe.now = t;
        if (!waiting) {
            const d = window.tessaravine;
            const doc = d && d.active && d.docs.get(d.active);
            const drawn = doc && doc.view.contentDOM.querySelector(mode === 'table' ? '.cm-table td' : '.cm-line');
            if (doc && doc.mode.mode === mode && doc.view.state.doc.length === length && drawn) {
                waiting = true;
                requestAnimationFrame(() => setTimeout(() => { probe.firstScreen = now(); }, 0));
            }
        }
        setTimeout(tick, 10);
    })();
"""

SCROLL = """
    const [steps] = arguments;
    const done = arguments[arguments.length - 1];
    const scroller = document.querySelector('.tv-view.is-active .cm-scroller');
    const frames = [];
    let step = 0;
    let last = performance.now();
    const next = (now) => {
        frames.push(now - last);
        last = now;
        if (step > steps) {
            frames.sort((a, b) => a - b);
            done(frames[Math.floor(frames.length * 0.95)]);
            return;
        }
        scroller.scrollTop = ((scroller.scrollHeight - scroller.clientHeight) * step++) / steps;
        requestAnimationFrame(next);
    };
    requestAnimationFrame((now) => { last = now; requestAnimationFrame(next); });
"""

# Brings the last row's last cell (or the last line) into view once it is laid out.
LAST_PLACE = """
    const [mode, row] = arguments;
    const done = arguments[arguments.length - 1];
    const scroller = document.querySelector('.tv-view.is-active .cm-scroller');
    const selector = mode === 'table'
        ? `.tv-view.is-active .cm-table td[data-row="${row}"]:last-child`
        : '.tv-view.is-active .cm-line:last-of-type';
    const deadline = Date.now() + 20000;
    (function poll() {
        scroller.scrollTop = scroller.scrollHeight;
        const target = document.querySelector(selector);
        if (target && target.offsetParent) {
            target.scrollIntoView({block: 'center'});
            setTimeout(() => done(true), 300);
        } else if (Date.now() > deadline) done(false);
        else setTimeout(poll, 50);
    })();
"""

# Per key: the work of the key's own task and of the next frame's callbacks (the editor measures there).
KEY_PROBE = """
    const probe = window.__benchKeys = [];
    window.addEventListener('keydown', (event) => {
        const start = performance.now();
        const entry = {work: null};
        probe.push(entry);
        const channel = new MessageChannel();
        channel.port1.onmessage = () => {
            const taskWork = performance.now() - start;
            requestAnimationFrame((frame) => { entry.work = taskWork + (performance.now() - frame); });
        };
        channel.port2.postMessage(0);
    }, true);
"""

END_KEY = "\ue010"


def text_of(path):
    with open(path, encoding="utf-8") as source:
        return source.read()


def one_round(path, mode, instance):
    text = text_of(path)
    length = len(text.encode("utf-16-le")) // 2
    last_row = text.count("\n") - (1 if text.endswith("\n") else 0)
    with Session(f"--instance={instance}", hooks=("page", "link")) as session:
        assert session.execute_async(WAIT_FOR_PAGE), session.log.text()
        session.execute(PROBE, length, mode, LONG_TASK_MS)
        start = time.time() * 1000
        open_document(instance, path)
        _state, at = wait_for_idle(session, 120, f"the {mode} document")
        scroll = session.execute_async(SCROLL, SCROLL_STEPS)
        assert session.execute_async(LAST_PLACE, mode, last_row), f"the last row of the {mode} document never showed"
        if mode == "table":
            cell = session.find(f'.tv-view.is-active .cm-table td[data-row="{last_row}"]:last-child')
            session.click(cell)
            target = session.find(".tv-view.is-active .cm-table .is-editing .cm-content")
        else:
            session.click(session.find(".tv-view.is-active .cm-line:last-of-type"))
            target = session.find(".tv-view.is-active > .cm-editor .cm-content")
        session.send_keys(target, END_KEY)
        session.execute(KEY_PROBE)
        for _ in range(KEYS):
            session.send_keys(target, "x")
            deadline = time.monotonic() + 10
            while session.execute("const k = window.__benchKeys; return k.length && k[k.length - 1].work;") in (0, None):
                assert time.monotonic() < deadline, "a key was not drawn within 10 s"
                time.sleep(0.02)
        works = [key["work"] for key in session.execute("return window.__benchKeys;")]
        typed = session.execute("const d = window.tessaravine; return d.docs.get(d.active).view.state.doc.length;")
        assert typed == length + KEYS, f"the keys did not all reach the {mode} document ({typed - length} of {KEYS})"
        return {"open": at - start, "scroll": scroll, "key": statistics.median(works)}


def main():
    paths = sys.argv[1:]
    rounds = 0
    for table_path, plain_path in zip(paths[0::2], paths[1::2]):
        runs = {"table": [], "plain": []}
        # In turns, so that a slow moment of the machine falls on both alike.
        # A fresh instance each round: the program of the round before may still be ending, and a
        # second start of its instance would hand over to it instead of opening a window.
        for _ in range(ROUNDS):
            for mode, path in (("table", table_path), ("plain", plain_path)):
                rounds += 1
                runs[mode].append(one_round(path, mode, f"{INSTANCE}-{rounds}"))
        of = lambda mode, key: statistics.median(run[key] for run in runs[mode])
        text = text_of(table_path)
        print(f"table mode in the real program, {text.count(chr(10))} records ({len(text)} characters), median of {ROUNDS}:")
        print(f"  open to idle   {of('table', 'open'):6.0f} ms vs plain {of('plain', 'open'):6.0f} ms: "
              f"{of('table', 'open') / of('plain', 'open'):.2f}x (target <= {TARGETS['open']}x)")
        print(f"  scroll p95     {of('table', 'scroll'):6.1f} ms vs plain {of('plain', 'scroll'):6.1f} ms: "
              f"{of('table', 'scroll') / of('plain', 'scroll'):.2f}x (target <= {TARGETS['scroll']}x)")
        print(f"  keystroke work {of('table', 'key'):6.1f} ms vs plain {of('plain', 'key'):6.1f} ms "
              f"(median of {KEYS} keys; target <= {TARGETS['key']} ms)")


if __name__ == "__main__":
    main()
