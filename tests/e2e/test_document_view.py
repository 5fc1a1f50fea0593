"""The document view in the real program: a file from the command line shows in an editor with
its text and takes real typing, which reaches the file; the palette the page reads from its
stylesheet in WebKitGTK is the one of the themes' tables, and the host keeps it in the settings."""

import json
import os
import subprocess
import time

from tvtest import START_TIMEOUT, WORK, find_window, run_tests, wait_until
from webdriver import Session

INSTANCE = "document-view"
TEXT = "# Typed notes\n\nThe first line.\n"

WAIT_FOR_EDITOR = """
    const done = arguments[arguments.length - 1];
    const deadline = Date.now() + 10000;
    (function poll() {
        const view = document.querySelector('.tv-view.is-active');
        const content = view && view.querySelector('.cm-editor .cm-content');
        if (content && window.tessaravine && document.activeElement === content) {
            done({mode: view.dataset.mode, editable: content.contentEditable,
                  text: window.tessaravine.docs.get(view.dataset.docId).text});
        } else if (Date.now() > deadline) done(null);
        else setTimeout(poll, 20);
    })();
"""

# The chrome colours of each theme, light then dark, and the accents' text colours in blatt.
CHROME_KEYS = ["surface", "strip", "stripHover", "text", "textMuted", "border", "accent"]
CHROME = {
    "blatt": ("#ffffff #f0f0f1 #f7f7f8 #222222 #5c5c5c #e6e6e8 #458e4d",
              "#1e1e1e #161616 #1a1a1a #dcddde #a8a8a8 #333335 #4a9351"),
    "papier": ("#faf6ee #efe8da #f5efe4 #2d2822 #6b6257 #e7dfd0 #a35f22",
               "#23201b #1b1915 #1f1c18 #e4dccd #aca291 #39332b #d49a5c"),
    "moos": ("#f7f9f8 #e8edeb #f0f3f1 #1e2423 #56605e #dbe2df #2e8259",
             "#1b1f1e #151918 #181c1b #d7dedb #9ba6a2 #2f3634 #5bbf8c"),
    "tinte": ("#f6f8fc #e6ebf4 #eef1f8 #141a26 #445069 #d6deeb #2550c0",
              "#151922 #0f121a #12161e #e6ebf5 #a7b1c5 #29303e #6f9bff"),
}
ACCENTS = [("violet", "#7340d8", "#b49cff"), ("blue", "#1f5fc4", "#7cadff"), ("teal", "#0a6e71", "#4ec9c3"),
           ("green", "#287233", "#78c97f"), ("amber", "#8a5a00", "#eab54a"), ("orange", "#ad4a0d", "#f99a5c"),
           ("red", "#c42d2d", "#ff7d77"), ("pink", "#b82d6f", "#f38bbf"), ("gray", "#5d6470", "#a5abb3")]


def expected_palette():
    colours = lambda values: dict(zip(CHROME_KEYS, values.split()))
    return {
        "themes": [{"name": name, "label": name.capitalize(), "light": colours(light), "dark": colours(dark)}
                   for name, (light, dark) in CHROME.items()],
        "colors": [{"name": name, "label": name.capitalize(), "light": light, "dark": dark}
                   for name, light, dark in ACCENTS],
    }


def settings_path():
    return os.path.join(os.environ["XDG_CONFIG_HOME"], f"Tessaravine-{INSTANCE}", "settings.json")


session = None
path = os.path.join(WORK, "typed.md")


def test_a_file_from_the_command_line_shows_in_an_editor_and_takes_typing():
    global session
    with open(path, "w", encoding="utf-8") as out:
        out.write(TEXT)
    session = Session(f"--instance={INSTANCE}", path, hooks=("page", "link"))
    shown = session.execute_async(WAIT_FOR_EDITOR)
    assert shown == {"mode": "markdown", "editable": "true", "text": TEXT}, shown
    window = find_window("Tessaravine", log=session.log.text)
    subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True, timeout=10)
    subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+End"], check=True, timeout=10)
    subprocess.run(["xdotool", "type", "--delay", "20", "Typed here."], check=True, timeout=20)
    expected = TEXT + "Typed here."
    shown = lambda: session.execute("const d = window.tessaravine; return d.docs.get(d.active).text;")
    wait_until(lambda: shown() == expected, f"the view did not show the typed text (it shows {shown()!r})")

    def on_disk():
        with open(path, encoding="utf-8") as source:
            return source.read() == expected
    wait_until(on_disk, "the typed text did not reach the file")


def test_the_palette_read_in_webkitgtk_is_the_one_of_the_tables():
    def stored():
        try:
            with open(settings_path(), encoding="utf-8") as source:
                return json.load(source).get("palette")
        except (OSError, ValueError):
            return None
    palette = wait_until(stored, "no palette in the settings")
    assert palette == expected_palette(), json.dumps(palette, indent=1)


def test_the_program_ends_with_the_session():
    session.close()


run_tests(globals())
