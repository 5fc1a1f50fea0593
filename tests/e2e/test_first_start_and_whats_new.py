"""The first start and the release notes in the real program: a fresh data folder asks how to look
for updates and Confirm, clicked with the real pointer, stores the checked mode in settings.json;
with a mode stored and last-version.txt naming 1.0.0 the page opens "What's new in 1.0.1" with
its four highlights, Escape from the real keyboard closes it, and the next start shows nothing."""

import json
import os
import socket
import subprocess
import time

from tvtest import START_TIMEOUT, click_element, control_socket_path, find_window, run_tests, save_artifact, xdotool
from webdriver import Session

INSTANCE = "first-start"
FOLDER = os.path.join(os.environ["XDG_CONFIG_HOME"], f"Tessaravine-{INSTANCE}")
SETTINGS = os.path.join(FOLDER, "settings.json")

# What the first-start card and the what's-new dialog show once the page has decided: polls
# until `want` (a key of the result) holds, or 10 s passed.
STATE = """
    const [want, done] = [arguments[0], arguments[arguments.length - 1]];
    const deadline = Date.now() + 10000;
    (function poll() {
        const card = document.querySelector('.tv-firststart');
        const dialog = document.querySelector('.tv-whatsnew-backdrop');
        const state = {
            ready: !!window.tessaravine && window.tessaravine.ui.settings !== null,
            firstStart: !!card && !card.hidden,
            checked: card ? (card.querySelector('input:checked') || {}).value || null : null,
            whatsNew: !!dialog && !dialog.hidden,
            title: dialog ? (dialog.querySelector('.tv-whatsnew-title') || {}).textContent || null : null,
            highlights: dialog ? dialog.querySelectorAll('.tv-whatsnew-highlights li').length : 0,
        };
        if (state[want] || Date.now() > deadline) done(state);
        else setTimeout(poll, 20);
    })();
"""


def stored_settings(want_mode, timeout=START_TIMEOUT):
    deadline = time.monotonic() + timeout
    settings = None
    while time.monotonic() < deadline:
        try:
            with open(SETTINGS, encoding="utf-8") as source:
                settings = json.load(source)
        except (OSError, ValueError):
            settings = None
        if settings and settings.get("updateMode") == want_mode:
            break
        time.sleep(0.05)
    return settings


def start_program():
    """The program on the test's data folder, once the one before it has ended: a start while it
    still runs would hand over to it."""
    deadline = time.monotonic() + START_TIMEOUT
    while time.monotonic() < deadline:
        probe = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        try:
            probe.connect(control_socket_path(INSTANCE))
        except OSError:
            break
        finally:
            probe.close()
        time.sleep(0.1)
    return Session(f"--instance={INSTANCE}", timeout=60.0)


def keep_screenshot(window, name):
    shot = subprocess.run(["import", "-window", str(window), "png:-"], capture_output=True, check=True)
    save_artifact(name, shot.stdout)


def test_a_fresh_data_folder_asks_and_confirm_stores_the_checked_mode():
    assert not os.path.exists(FOLDER)
    with start_program() as session:
        state = session.execute_async(STATE, "firstStart")
        assert state["firstStart"], (state, session.log.text())
        assert not state["whatsNew"], state
        window = find_window("Tessaravine", log=session.log.text)
        xdotool("windowfocus", "--sync", window)
        keep_screenshot(window, "first-start.png")
        # Manual keeps the program off the network; it is picked and confirmed with the pointer.
        click_element(session, window, ".tv-firststart input[value=manual]")
        click_element(session, window, ".tv-firststart-confirm")
        settings = stored_settings("manual")
        assert settings and settings["updateMode"] == "manual", settings
        state = session.execute_async(STATE, "ready")
        assert not state["firstStart"] and not state["whatsNew"], state


def test_after_an_update_from_1_0_0_the_release_notes_show_once():
    with open(os.path.join(FOLDER, "last-version.txt"), "w", encoding="utf-8") as out:
        out.write("1.0.0\n")
    with start_program() as session:
        state = session.execute_async(STATE, "whatsNew")
        assert state["whatsNew"], (state, session.log.text())
        assert state["title"] == "What's new in 1.0.1" and state["highlights"] == 4, state
        assert not state["firstStart"], state
        window = find_window("Tessaravine", log=session.log.text)
        keep_screenshot(window, "whats-new.png")
        xdotool("windowfocus", "--sync", window)
        xdotool("key", "--clearmodifiers", "Escape")
        state = session.execute_async(STATE, "ready")
        assert not state["whatsNew"], state
    with open(os.path.join(FOLDER, "last-version.txt"), encoding="utf-8") as source:
        assert source.read().strip() == "1.0.1"
    with start_program() as session:
        state = session.execute_async(STATE, "ready")
        assert state["ready"], (state, session.log.text())
        state = session.execute_async(STATE, "ready")
        assert not state["whatsNew"] and not state["firstStart"], state


run_tests(globals())
