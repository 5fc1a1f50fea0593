"""Pasting and the text column in the real program. HTML with a bold span and a table, offered
on the X clipboard by another client, pasted with a real Ctrl+V into a Markdown file, reaches the
file as Markdown (from the form WebKit hands the page: its own sanitised copy of the HTML). A width
handle dragged with real pointer input stores contentWidth in settings.json, and the next start
shows the column at that width."""

import json
import os
import subprocess

from tvtest import BUILD_DIR, WORK, find_window, page_to_screen, run_tests, wait_until, xdotool
from webdriver import Session

X_HELPER = os.path.join(BUILD_DIR, "tests", "e2e", "tessaravine_x_helper")
INSTANCE = "paste-width"
SETTINGS = os.path.join(os.environ["XDG_CONFIG_HOME"], f"Tessaravine-{INSTANCE}", "settings.json")

INTRO = "Intro\n\n"
COPIED_TEXT = "Some bold words\nA\tB\n1\t2\n"
COPIED_HTML = ('<p>Some <span style="font-weight:700">bold</span> words</p>'
               "<table><tr><th>A</th><th>B</th></tr><tr><td>1</td><td>2</td></tr></table>")
# WebKit hands the page its sanitised copy: the computed styles inlined (font-weight: 700 on the
# bold span, 400 on the paragraph and the table), each space beside the span as a no-break space
# in a span of class Apple-converted-space, nothing that runs. Converted, that is:
PASTED = "Some **bold** words\n\n| A | B |\n| --- | --- |\n| 1 | 2 |"

# The active editor's text once it shows, or null.
WAIT_FOR_EDITOR = """
    const done = arguments[arguments.length - 1];
    const deadline = Date.now() + 10000;
    (function poll() {
        const d = window.tessaravine;
        const view = d && d.active !== null && d.docs.get(d.active);
        if (view && document.querySelector('.tv-view.is-active .cm-content')) done(view.text);
        else if (Date.now() > deadline) done(null);
        else setTimeout(poll, 20);
    })();
"""

# What the page's paste event held, once one came.
WAIT_FOR_PASTE = """
    const done = arguments[arguments.length - 1];
    const deadline = Date.now() + 10000;
    (function poll() {
        if (window.__pasted) done(window.__pasted);
        else if (Date.now() > deadline) done(null);
        else setTimeout(poll, 20);
    })();
"""

# The right handle's centre in page coordinates, once it shows.
WAIT_FOR_HANDLE = """
    const done = arguments[arguments.length - 1];
    const deadline = Date.now() + 10000;
    (function poll() {
        const handle = document.querySelector('.tv-width-handle.is-right');
        if (handle && !handle.hidden) {
            const box = handle.getBoundingClientRect();
            done([Math.round(box.left + box.width / 2), Math.round(box.top + box.height / 2)]);
        } else if (Date.now() > deadline) done(null);
        else setTimeout(poll, 20);
    })();
"""

COLUMN = """
    const content = document.querySelector('.tv-view.is-active .cm-content').getBoundingClientRect();
    return {width: window.tessaravine.width.width, shown: Math.round(content.width)};
"""


def read_file(path):
    with open(path, encoding="utf-8") as source:
        return source.read()


def stored_width():
    try:
        with open(SETTINGS, encoding="utf-8") as source:
            return json.load(source).get("contentWidth", "missing")
    except (OSError, ValueError):
        return "missing"


def test_html_pasted_with_ctrl_v_reaches_the_file_as_markdown():
    path = os.path.join(WORK, "pasted.md")
    with open(path, "w", encoding="utf-8") as out:
        out.write(INTRO)
    with Session(f"--instance={INSTANCE}", path) as session:
        assert session.execute_async(WAIT_FOR_EDITOR) == INTRO, session.log.text()
        # Notes what the paste event held, and leaves the event to the page.
        session.execute("""document.addEventListener('paste', (event) => {
            window.__pasted = {html: event.clipboardData.getData('text/html'),
                               text: event.clipboardData.getData('text/plain')};
        }, true);""")
        # In UTF-8: WebKitGTK leaves HTML in UTF-16 out of a paste.
        helper = subprocess.Popen([X_HELPER, "copy", COPIED_TEXT, COPIED_HTML, "utf-8"], stdout=subprocess.PIPE,
                                  text=True)
        try:
            assert helper.stdout.readline().strip() == "copied"
            window = find_window("Tessaravine", log=session.log.text)
            xdotool("windowfocus", "--sync", window)
            xdotool("key", "--clearmodifiers", "ctrl+End")
            xdotool("key", "--clearmodifiers", "ctrl+v")
            pasted = session.execute_async(WAIT_FOR_PASTE)
            assert pasted, session.log.text()
            # The sanitised form, as the expected Markdown takes it.
            assert '<span style="font-weight: 700;">bold</span>' in pasted["html"], pasted
            assert "Apple-converted-space" in pasted["html"] and "<th>A</th>" in pasted["html"], pasted
            expected = INTRO + PASTED
            wait_until(lambda: read_file(path) == expected,
                       f"the file holds {read_file(path)!r}, the page got {pasted!r}")
        finally:
            helper.terminate()
            helper.wait(10)


def test_a_dragged_width_handle_is_stored_and_shown_at_the_next_start():
    path = os.path.join(WORK, "column.md")
    with open(path, "w", encoding="utf-8") as out:
        out.write("# Column\n\nText in the column.\n")
    with Session(f"--instance={INSTANCE}", path) as session:
        assert session.execute_async(WAIT_FOR_EDITOR), session.log.text()
        assert session.execute(COLUMN) == {"width": 750, "shown": 750}
        handle = session.execute_async(WAIT_FOR_HANDLE)
        assert handle, session.log.text()
        window = find_window("Tessaravine", log=session.log.text)
        xdotool("windowfocus", "--sync", window)
        to_screen = page_to_screen(session, window)
        x, y = to_screen(handle)
        xdotool("mousemove", str(x), str(y))
        xdotool("mousedown", "1")
        for step in (10, 25, 40, 50):
            xdotool("mousemove", str(x + step), str(y))
        xdotool("mouseup", "1")
        # The right handle 50 px outwards: the centred column grows by 100 px.
        wait_until(lambda: stored_width() == 850, f"settings.json holds contentWidth {stored_width()}")
        assert session.execute(COLUMN) == {"width": 850, "shown": 850}
    with Session(f"--instance={INSTANCE}", path) as session:
        assert session.execute_async(WAIT_FOR_EDITOR), session.log.text()
        wait_until(lambda: session.execute(COLUMN) == {"width": 850, "shown": 850},
                   f"the next start shows {session.execute(COLUMN)}")


run_tests(globals())
