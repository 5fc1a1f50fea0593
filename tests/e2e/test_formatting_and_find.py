"""Formatting, find and replace, and the word count in the real program: a word selected with a
real double click and the format bar's Bold clicked puts "**word**" in the file on disk; replace
all through the find panel's fields and Ctrl+Enter reaches the file; with `wordCount` on in
settings.json the count bar shows the counts in the interface language."""

import os
import subprocess

from tvtest import WORK, find_window, page_to_screen, run_tests, wait_for_file, write_settings, xdotool
from webdriver import Session

# The middle of a word of the active editor, in page coordinates.
WORD_POINT = """
    const [word, done] = [arguments[0], arguments[arguments.length - 1]];
    const deadline = Date.now() + 10000;
    (function poll() {
        const docs = window.tessaravine ? [...window.tessaravine.docs.values()] : [];
        const view = docs.find((candidate) => candidate.isShown);
        const doc = view ? view.view.state.doc.toString() : "";
        const at = doc.indexOf(word);
        const start = at >= 0 ? view.view.coordsAtPos(at, 1) : null;
        const end = at >= 0 ? view.view.coordsAtPos(at + word.length, -1) : null;
        if (start && end) done([Math.round((start.left + end.right) / 2), Math.round((start.top + start.bottom) / 2)]);
        else if (Date.now() > deadline) done(null);
        else setTimeout(poll, 20);
    })();
"""

# The middle of the first shown element that matches, in page coordinates.
ELEMENT_POINT = """
    const [css, done] = [arguments[0], arguments[arguments.length - 1]];
    const deadline = Date.now() + 10000;
    (function poll() {
        const element = [...document.querySelectorAll(css)].find((candidate) => candidate.offsetParent !== null);
        if (element) {
            const box = element.getBoundingClientRect();
            done([Math.round(box.left + box.width / 2), Math.round(box.top + box.height / 2)]);
        } else if (Date.now() > deadline) done(null);
        else setTimeout(poll, 20);
    })();
"""

# Waits until the focused element matches `arguments[0]` and holds the value `arguments[1]` (any
# value for null).
WAIT_FOR_FOCUS = """
    const [css, value, done] = [arguments[0], arguments[1], arguments[arguments.length - 1]];
    const deadline = Date.now() + 10000;
    (function poll() {
        const active = document.activeElement;
        if (active && active.matches(css) && (value === null || active.value === value)) done(true);
        else if (Date.now() > deadline) done(false);
        else setTimeout(poll, 20);
    })();
"""

COUNT_TEXT = """
    const [wanted, done] = [arguments[0], arguments[arguments.length - 1]];
    const deadline = Date.now() + 10000;
    (function poll() {
        const bar = document.querySelector(".tv-view.is-active .tv-countbar");
        const text = bar ? bar.textContent : null;
        if (text === wanted || Date.now() > deadline) done(text);
        else setTimeout(poll, 20);
    })();
"""


def make_file(name, text):
    path = os.path.join(WORK, name)
    with open(path, "w", encoding="utf-8") as out:
        out.write(text)
    return path


def test_the_format_bar_and_replace_all_reach_the_file():
    path = make_file("formatting.md", "one brave cat\n\ncat and cat\n")
    with Session("--instance=formatting", path) as session:
        word = session.execute_async(WORD_POINT, "brave")
        assert word, session.log.text()
        window = find_window("Tessaravine", log=session.log.text)
        xdotool("windowfocus", "--sync", window)
        to_screen = page_to_screen(session, window)
        x, y = to_screen(word)
        xdotool("mousemove", str(x), str(y), "click", "--repeat", "2", "--delay", "80", "1")
        bold = session.execute_async(ELEMENT_POINT, ".tv-formatbar [data-fk='format:bold']")
        assert bold, session.execute("return document.querySelector('.tv-formatbar').outerHTML")
        x, y = to_screen(bold)
        xdotool("mousemove", str(x), str(y), "click", "1")
        assert wait_for_file(path, "one **brave** cat\n\ncat and cat\n") == "one **brave** cat\n\ncat and cat\n"

        xdotool("key", "--clearmodifiers", "ctrl+h")
        find_field = ".tv-view.is-active .tv-find-field:not(.tv-find-replace-field)"
        replace_field = ".tv-view.is-active .tv-find-replace-field"
        assert session.execute_async(WAIT_FOR_FOCUS, find_field, None), session.log.text()
        xdotool("type", "--delay", "30", "cat")
        assert session.execute_async(WAIT_FOR_FOCUS, find_field, "cat")
        replace = session.execute_async(ELEMENT_POINT, replace_field)
        assert replace
        x, y = to_screen(replace)
        xdotool("mousemove", str(x), str(y), "click", "1")
        assert session.execute_async(WAIT_FOR_FOCUS, replace_field, None)
        xdotool("type", "--delay", "30", "dog")
        assert session.execute_async(WAIT_FOR_FOCUS, replace_field, "dog")
        xdotool("key", "--clearmodifiers", "ctrl+Return")
        expected = "one **brave** dog\n\ndog and dog\n"
        assert wait_for_file(path, expected) == expected, session.execute(
            "const p = document.querySelector('.tv-view.is-active .tv-find');"
            "return [p && p.className, [...document.querySelectorAll('.tv-find-field')].map((f) => f.value),"
            " document.activeElement && document.activeElement.className,"
            " [...window.tessaravine.docs.values()].map((v) => v.text)];")


def test_the_count_bar_shows_the_counts_in_the_interface_language():
    path = make_file("counted.md", "Ein **kurzer** Text mit [Link](https://example.org/x)\n")
    write_settings({"wordCount": True, "language": "de"}, "counting")
    with Session("--instance=counting", path) as session:
        text = session.execute_async(COUNT_TEXT, "5 Wörter, 24 Zeichen")
        assert text == "5 Wörter, 24 Zeichen", (text, session.log.text())


run_tests(globals())
