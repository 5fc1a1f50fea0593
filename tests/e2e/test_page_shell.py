"""The page shell with the real program: a file from the command line shows its text in the page,
a chord the page hands to the host runs its menu action once, through the host's shortcut road and
not through the menu's accelerator as well, and the settings chord stays with the page's title
bar. Keys are real X key presses (xdotool)."""

import os
import re
import time

from tvtest import WORK, find_window, press_keys, run_tests
from webdriver import Session

INSTANCE = "page-shell"
TEXT = "Notes from the command line\n\nA second paragraph.\n"

WAIT_FOR_VIEW = """
    const done = arguments[arguments.length - 1];
    const deadline = Date.now() + 10000;
    (function poll() {
        const view = document.querySelector('.tv-view.is-active');
        const lines = view ? [...view.querySelectorAll('.cm-line')].map((line) => line.textContent) : null;
        if (lines && window.tessaravine) done({docId: view.dataset.docId, mode: view.dataset.mode, lines});
        else if (Date.now() > deadline) done(null);
        else setTimeout(poll, 20);
    })();
"""

session = None


def count(pattern):
    return sum(1 for line in session.log.lines if re.search(pattern, line))


def test_a_file_from_the_command_line_shows_its_text_in_the_page():
    global session
    path = os.path.join(WORK, "command line.md")
    with open(path, "w", encoding="utf-8") as out:
        out.write(TEXT)
    session = Session(f"--instance={INSTANCE}", path, hooks=("page", "link"))
    shown = session.execute_async(WAIT_FOR_VIEW)
    assert shown == {"docId": "t1", "mode": "markdown", "lines": TEXT.split("\n")}, shown


def test_a_forwarded_chord_reaches_the_host_once_and_runs_its_action_once():
    window = find_window("Tessaravine", log=session.log.text)
    press_keys(window, "ctrl+0")
    session.log.wait_for_line(r'^\[INFO\] Action "zoomReset" ran on tessaravine-work$')
    # Time for a second run, should one come.
    time.sleep(0.5)
    assert count(r"^\[INFO\] Work: shortcut ran on tessaravine-work$") == 1, session.log.text()
    assert count(r'^\[INFO\] Action "zoomReset" ran on') == 1, session.log.text()
    assert count(r"Menu: action:zoomReset") == 0, session.log.text()


def test_the_settings_chord_is_the_title_bars_own():
    window = find_window("Tessaravine", log=session.log.text)
    press_keys(window, "ctrl+comma")
    deadline = time.monotonic() + 5
    while session.execute("return window.tessaravine.settings.toggles;") != 1 and time.monotonic() < deadline:
        time.sleep(0.05)
    time.sleep(0.3)
    assert session.execute("return window.tessaravine.settings.toggles;") == 1
    # The page toggled its dialog itself: no second shortcut, no action, no menu accelerator.
    assert count(r"^\[INFO\] Work: shortcut ran on tessaravine-work$") == 1, session.log.text()
    assert count(r'^\[INFO\] Action "settings" ran on') == 0, session.log.text()
    assert count(r"Menu: action:settings") == 0, session.log.text()


def test_the_program_ends_with_the_session():
    session.close()


run_tests(globals())
