"""What the format bar, the word count, the line numbers and the find panel cost the keys in the
real program, in live preview: typing at the start, middle and end of a 1 MB Markdown document
with the three on and the find panel open on a common word, beside the same typing with them off
and no panel; then Shift+Down in the middle of a 5 MB one (so the bar shows over a growing
selection), with the three on beside them off. Each setting in its own start of the program (the
settings are read at start), in turns. Run by editor_tools_program_bench.mjs under the end-to-end
tests' runner; it prints the figures, never a verdict.

A key's work is what live_preview.py's key probe measures: WebKitGTK has no Long Tasks API, so it
is the key's own task plus the next frame's callbacks.

Arguments: the 1 MB document, the 5 MB document.
"""

import os
import shutil
import statistics
import sys
import time

from live_preview import open_for_typing, p95, type_keys, typing_positions
from tvtest import write_settings
from webdriver import Session

ROUNDS = 2
TYPING_GOAL_MS = 16
RATIO_GOAL = 1.2
ARROWS = 40
OFF = {"lineNumbers": False, "wordCount": False, "formatToolbar": False}
ON = {"lineNumbers": True, "wordCount": True, "formatToolbar": True}
FIND = "the"

# Opens the find panel of the active view with its own shortcut and searches for the word, as
# the user types it into the field.
OPEN_FIND = """
    const [word] = arguments;
    const done = arguments[arguments.length - 1];
    const view = window.__benchView;
    view.focus();
    view.contentDOM.dispatchEvent(new KeyboardEvent('keydown', {key: 'f', code: 'KeyF', ctrlKey: true, bubbles: true, cancelable: true}));
    const field = view.dom.querySelector('.tv-find-field');
    if (!field) { done(null); return; }
    field.value = word;
    field.dispatchEvent(new Event('input', {bubbles: true}));
    setTimeout(() => done(view.dom.querySelector('.tv-find-count').textContent), 500);
"""


# Puts the caret at the start of the line in the middle of the document, scrolled into view.
PLACE_MIDDLE = """
    const done = arguments[arguments.length - 1];
    const view = window.__benchView;
    view.focus();
    const line = view.state.doc.lineAt(Math.floor(view.state.doc.length / 2));
    view.dispatch({selection: {anchor: line.from}, scrollIntoView: true});
    requestAnimationFrame(() => setTimeout(() => done(true), 300));
"""

SHIFT_DOWN = "\ue008\ue015\ue008"  # Shift pressed, Down, Shift released


def session_for(instance, settings, source, copy):
    """Starts the program for `instance` with `settings`, opens a fresh copy of `source` and waits
    for its first screen; the session (which the caller closes)."""
    # Typing autosaves into the file: each start opens a copy of its own.
    shutil.copyfile(source, copy)
    with open(copy, encoding="utf-8") as text:
        length = len(text.read().encode("utf-16-le")) // 2
    write_settings(settings, instance)
    session = Session(f"--instance={instance}", hooks=("page", "link"))
    try:
        open_for_typing(session, instance, copy, length)
        return session
    except BaseException:
        session.close()
        raise


def arrows(session):
    """Shift+Down ARROWS times from the middle; each key's work."""
    session.execute_async(PLACE_MIDDLE)
    content = session.execute("return document.activeElement;")
    element = list(content.values())[0]
    session.execute("window.__benchKeys.length = 0;")
    for _ in range(ARROWS):
        before = session.execute("return window.__benchKeys.length;")
        session.send_keys(element, SHIFT_DOWN)
        deadline = time.monotonic() + 10
        while True:
            keys = session.execute("return window.__benchKeys.map((k) => k.latency);")
            if len(keys) > before and keys[-1] is not None:
                break
            assert time.monotonic() < deadline, "a key was not drawn within 10 s"
            time.sleep(0.02)
    # The probe sees the Shift presses too: only the arrows count.
    keys = session.execute("const k = window.__benchKeys.slice(); window.__benchKeys.length = 0; return k;")
    return [key["work"] for key in keys if key.get("arrow")]


def main():
    typed_source, large_source = sys.argv[1], sys.argv[2]
    folder = os.environ.get("TMPDIR", "/tmp")
    with open(typed_source, encoding="utf-8") as source:
        positions = typing_positions(source.read())
    typing = {"off": [], "on": []}
    moving = {"off": [], "on": []}
    counts = []
    for round_ in range(ROUNDS):
        for name, settings in (("off", OFF), ("on", ON)):
            instance = f"bench-tools-{name}-{round_}"
            with session_for(instance, settings, typed_source, os.path.join(folder, f"{instance}.md")) as session:
                if name == "on":
                    counts.append(session.execute_async(OPEN_FIND, FIND))
                for _, position in reversed(positions):
                    typing[name] += [work for work, _ in type_keys(session, position)]
    for round_ in range(ROUNDS):
        for name, settings in (("off", OFF), ("on", ON)):
            instance = f"bench-arrows-{name}-{round_}"
            with session_for(instance, settings, large_source, os.path.join(folder, f"{instance}.md")) as session:
                session.execute("window.addEventListener('keydown', (e) => { if (e.key === 'ArrowDown') "
                                "window.__benchKeys[window.__benchKeys.length - 1].arrow = true; }, true);")
                moving[name] += arrows(session)

    size = os.path.getsize(typed_source) / (1024 * 1024)
    print(f"Editor tools in the program ({ROUNDS} starts each, in turns):")
    for name in ("off", "on"):
        work = typing[name]
        what = "all off, no find panel" if name == "off" else f'all on, find panel on "{FIND}" ({", ".join(map(str, counts))})'
        print(f"  {size:.1f} MB, typing {len(work)} keys, {what}: work median {statistics.median(work):.1f} ms, "
              f"95% {p95(work):.1f} ms, max {max(work):.1f} ms")
    extra = statistics.median(typing["on"]) - statistics.median(typing["off"])
    print(f"  the tools' share of a typed key: median {extra:+.1f} ms, 95% {p95(typing['on']) - p95(typing['off']):+.1f} ms "
          f"(goal: small beside the live preview's; whole key ≤ {TYPING_GOAL_MS} ms)")
    large = os.path.getsize(large_source) / (1024 * 1024)
    for name in ("off", "on"):
        work = moving[name]
        print(f"  {large:.1f} MB, Shift+Down {len(work)} keys, all {name}: work median {statistics.median(work):.1f} ms, "
              f"95% {p95(work):.1f} ms")
    ratio = statistics.median(moving["on"]) / statistics.median(moving["off"])
    print(f"  Shift+Down on / off = {ratio:.2f} (goal ≤ {RATIO_GOAL})")


if __name__ == "__main__":
    main()
