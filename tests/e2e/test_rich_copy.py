""""Copy as rich text" in the real program: the edit menu, opened with a real right click on the
selected Markdown, puts the Markdown's HTML on the X clipboard as text/html, inert (a link whose
scheme may run code keeps only its label), and the Markdown itself as text."""

import os
import subprocess
import time

from tvtest import BUILD_DIR, START_TIMEOUT, WAIT_FOR_POINTER, WORK, find_window, page_to_screen, run_tests
from webdriver import Session

X_HELPER = os.path.join(BUILD_DIR, "tests", "e2e", "tessaravine_x_helper")
MARKDOWN = "**a** and [x](javascript:alert(1))"

# The middle of an element (the first that matches and is enabled) in page coordinates.
WAIT_FOR_ELEMENT = """
    const [css, label, done] = [arguments[0], arguments[1], arguments[arguments.length - 1]];
    const deadline = Date.now() + 10000;
    (function poll() {
        const element = [...document.querySelectorAll(css)]
            .find((candidate) => candidate.textContent.includes(label) && !candidate.disabled);
        if (element) {
            const box = element.getBoundingClientRect();
            done([Math.round(box.left + Math.min(30, box.width / 2)), Math.round(box.top + box.height / 2)]);
        } else if (Date.now() > deadline) done(null);
        else setTimeout(poll, 20);
    })();
"""

# Where the page's origin is on the screen, learnt from a real pointer move.
def clipboard(target):
    """What the clipboard holds for the target; empty while nobody offers it."""
    answer = subprocess.run([X_HELPER, "paste", target], capture_output=True, timeout=START_TIMEOUT)
    data = answer.stdout if answer.returncode == 0 else b""
    if data.startswith((b"\xff\xfe", b"\xfe\xff")):
        return data.decode("utf-16").rstrip("\0")
    return data.decode("utf-8").rstrip("\0")


def click(point, button):
    subprocess.run(["xdotool", "mousemove", str(point[0]), str(point[1]), "click", str(button)], check=True, timeout=10)


def test_copy_as_rich_text_puts_inert_html_and_the_markdown_on_the_x_clipboard():
    path = os.path.join(WORK, "rich.md")
    with open(path, "w", encoding="utf-8") as out:
        out.write(MARKDOWN + "\n")
    with Session("--instance=rich-copy", path) as session:
        line = session.execute_async(WAIT_FOR_ELEMENT, ".tv-view.is-active .cm-line", "and")
        assert line, session.log.text()
        window = find_window("Tessaravine", log=session.log.text)
        subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True, timeout=10)
        subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+a"], check=True, timeout=10)
        to_screen = page_to_screen(session, window)
        click(to_screen(line), 3)
        item = session.execute_async(WAIT_FOR_ELEMENT, ".tv-menu [role=menuitem]", "Copy as rich text")
        assert item, session.execute("return [...document.querySelectorAll('.tv-menu [role=menuitem]')]"
                                     ".map((element) => [element.textContent, element.disabled]);")
        click(to_screen(item), 1)

        deadline = time.monotonic() + START_TIMEOUT
        html = clipboard("text/html")
        while "<strong>" not in html and time.monotonic() < deadline:
            time.sleep(0.1)
            html = clipboard("text/html")
        # WebKit writes a page's HTML to the clipboard as it serialises a fragment of it: with
        # inline styles, and a space between elements as a span of its own.
        assert "<strong>a</strong>" in html and "and x</p>" in html, html
        assert "<a" not in html and "javascript" not in html, html
        assert clipboard("UTF8_STRING") == MARKDOWN + "\n"


run_tests(globals())
