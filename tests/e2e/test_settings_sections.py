"""The settings sections in the real program: the Line numbers switch, clicked with the real
pointer, reaches settings.json; a shortcut recorded with the real keys: Ctrl+O for New tab names
Open files and opens no file dialog, and Replace stores both chords in settings.json; the about
section's third-party licences show the notices text that lies beside the program."""

import json
import os
import subprocess
import time

from tvtest import BUILD_DIR, START_TIMEOUT, WORK, click_element, find_window, press_keys, run_tests, write_settings, xdotool
from webdriver import Session

INSTANCE = "settings-sections"
SETTINGS = os.path.join(os.environ["XDG_CONFIG_HOME"], f"Tessaravine-{INSTANCE}", "settings.json")

WAIT_FOR = """
    const [css, text, done] = [arguments[0], arguments[1], arguments[arguments.length - 1]];
    const deadline = Date.now() + 10000;
    (function poll() {
        const element = document.querySelector(css);
        const ready = element && !element.closest('[hidden]') && (text === null || element.textContent.includes(text));
        if (ready || Date.now() > deadline) done(ready ? element.textContent : null);
        else setTimeout(poll, 20);
    })();
"""

WAIT_FOR_VIEW = """
    const done = arguments[arguments.length - 1];
    const deadline = Date.now() + 10000;
    (function poll() {
        const view = document.querySelector('.tv-view.is-active .cm-content');
        if (view && window.tessaravine && window.tessaravine.ui.settings) done(true);
        else if (Date.now() > deadline) done(false);
        else setTimeout(poll, 20);
    })();
"""


def stored(check):
    """settings.json once `check` holds for it, else its last state."""
    deadline = time.monotonic() + START_TIMEOUT
    settings = None
    while time.monotonic() < deadline:
        try:
            with open(SETTINGS, encoding="utf-8") as source:
                settings = json.load(source)
        except (OSError, ValueError):
            settings = None
        if settings is not None and check(settings):
            break
        time.sleep(0.05)
    return settings


def visible_windows():
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "."], capture_output=True, text=True)
    return set(found.stdout.split())


def test_a_switch_and_a_recorded_shortcut_reach_settings_json():
    write_settings({"updateMode": "manual", "lineNumbers": False}, instance=INSTANCE)
    path = os.path.join(WORK, "sections.md")
    with open(path, "w", encoding="utf-8") as out:
        out.write("# Notes\n")
    with Session(f"--instance={INSTANCE}", path, hooks=("page",)) as session:
        assert session.execute_async(WAIT_FOR_VIEW) is True, session.log.text()
        window = find_window("Tessaravine", log=session.log.text)
        press_keys(window, "ctrl+comma")
        assert session.execute_async(WAIT_FOR, ".tv-settings-backdrop .tv-settings-nav-item", None), session.log.text()

        click_element(session, window, ".tv-settings-nav-item[data-section='editor']")
        click_element(session, window, "[data-row-id='linenumbers'] [role='switch']")
        settings = stored(lambda s: s.get("lineNumbers") is True)
        assert settings and settings["lineNumbers"] is True, settings

        click_element(session, window, ".tv-settings-nav-item[data-section='keyboard']")
        click_element(session, window, "[data-row-id='key:newTab'] button[aria-label='Change the shortcut for New tab']")
        assert session.execute_async(WAIT_FOR, "[data-row-id='key:newTab']", "Press the new keys"), session.log.text()
        before = visible_windows()
        press_keys(window, "ctrl+o")
        conflict = session.execute_async(WAIT_FOR, "[data-row-id='key:newTab'] .tv-settings-conflict span", None)
        assert conflict == "Ctrl+O is in use by Open files.", (conflict, session.log.text())
        time.sleep(0.3)
        assert visible_windows() <= before, "a window opened for Ctrl+O"
        assert not session.log.has_line(r"Menu: .*open"), session.log.text()
        click_element(session, window, "[data-row-id='key:newTab'] .tv-settings-conflict .primary")
        settings = stored(lambda s: s.get("keymap", {}).get("newTab") == "ctrl+o")
        assert settings and settings["keymap"]["newTab"] == "ctrl+o", settings
        assert settings["keymap"]["openFiles"] is None, settings

        click_element(session, window, ".tv-settings-nav-item[data-section='about']")
        click_element(session, window, "[data-row-id='notices'] button")
        with open(os.path.join(BUILD_DIR, "app", "THIRD_PARTY_NOTICES.md"), encoding="utf-8") as source:
            first_line = next(line.strip() for line in source if line.strip())
        wanted = first_line.lstrip("#").strip()
        shown = session.execute_async(WAIT_FOR, "[role='document'][aria-label='Third-party licenses']", wanted)
        assert shown, (wanted, session.execute("return document.querySelector('.tv-settings-content').innerText"))


run_tests(globals())
