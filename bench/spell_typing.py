"""Typing into a 1 MB Markdown document in live preview in the real program, with spell checking
on (the host's Enchant worker answering) and off, in two fresh windows over the same text and the
same keys. Per key: the work of the key's own task and of the next frame (as the live preview's
typing bench measures it), and beside it the work of every page timer that ran meanwhile (the
spell check runs on one, 300 ms after the last change). Run by spell_typing_bench.mjs under the
end-to-end tests' runner; it prints the figures and their ratios, never a verdict.

Arguments: the 1 MB document.
"""

import os
import statistics
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from live_preview import KEYS, open_for_typing, p95, type_keys, typing_positions  # noqa: E402
from tvtest import write_settings  # noqa: E402
from webdriver import Session  # noqa: E402

INSTANCE = "bench-spell"
WORK_GOAL_MS = 16
RATIO_GOAL = 1.1
ROUNDS = 3

# The time spent in page timer callbacks from now on (the spell check's delay is one).
TIMER_PROBE = """
    const probe = window.__benchTimers = {ms: 0, count: 0};
    const original = window.setTimeout.bind(window);
    window.setTimeout = (callback, ms, ...rest) => original((...args) => {
        const start = performance.now();
        try { return typeof callback === 'function' ? callback(...args) : undefined; }
        finally { probe.ms += performance.now() - start; probe.count += 1; }
    }, ms, ...rest);
"""

# The underlines the spell check drew, and how many texts the page asked the host about.
SPELL_STATE = "return document.querySelectorAll('.tv-view.is-active .cm-spell').length;"


def session_typing(path, text, length, positions, spell, instance):
    # The typing of the round before reached the file: every round starts from the same text.
    with open(path, "w", encoding="utf-8") as out:
        out.write(text)
    write_settings({"spellcheck": {"enabled": spell, "languages": ["en-US"], "words": []}}, instance)
    with Session(f"--instance={instance}", hooks=("page", "link"), timeout=60) as session:
        open_for_typing(session, instance, path, length)
        keys, timers, marks = [], 0.0, 0
        for _name, position in reversed(positions):
            session.execute(TIMER_PROBE)
            keys += type_keys(session, position)
            # The last check after the typing belongs to it.
            time.sleep(0.6)
            timers += session.execute("return window.__benchTimers.ms;")
            marks = max(marks, session.execute(SPELL_STATE))
        return keys, timers, marks


def main():
    path = sys.argv[1]
    with open(path, encoding="utf-8") as source:
        text = source.read()
    length = len(text.encode("utf-16-le")) // 2
    positions = typing_positions(text)
    runs = {True: [], False: []}
    for round_ in range(ROUNDS):
        for spell in (False, True):
            # An instance of its own each time: a program still finishing its quit would take the
            # next start of the same instance for itself.
            instance = f"{INSTANCE}-{round_}-{'on' if spell else 'off'}"
            runs[spell].append(session_typing(path, text, length, positions, spell, instance))
            print(f"  (a round with spell checking {'on' if spell else 'off'} done)", file=sys.stderr, flush=True)
    print(f"typing {KEYS} keys at the start, middle and end of a {os.path.getsize(path) / (1024 * 1024):.1f} MB "
          f"document in live preview, spell checking off and on, {ROUNDS} rounds:")
    figures = {}
    for spell in (False, True):
        work = [w for keys, _, _ in runs[spell] for w, _ in keys]
        per_key_timers = statistics.median(t for _, t, _ in runs[spell]) / (3 * KEYS)
        total = statistics.mean(work) + per_key_timers
        figures[spell] = (statistics.median(work), p95(work), max(work), per_key_timers, total)
        marks = max(m for _, _, m in runs[spell])
        label = "on " if spell else "off"
        print(f"  spell {label}: work per key median {figures[spell][0]:5.2f} ms, p95 {figures[spell][1]:5.2f} ms, "
              f"max {figures[spell][2]:5.2f} ms; timers {per_key_timers:5.2f} ms per key; "
              f"all work {total:5.2f} ms per key; {marks} underlines shown")
    print(f"  ratio on/off: work per key median {figures[True][0] / figures[False][0]:.2f}, "
          f"p95 {figures[True][1] / figures[False][1]:.2f}, all work {figures[True][4] / figures[False][4]:.2f} "
          f"(goals: ratio <= {RATIO_GOAL}, work per key <= {WORK_GOAL_MS} ms)")


if __name__ == "__main__":
    main()
