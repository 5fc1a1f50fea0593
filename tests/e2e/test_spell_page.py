"""Spell checking in the real program, page and host together: a misspelt word in a Markdown file
is underlined, a real right click opens the spell menu with the checker's best suggestion first,
and choosing it writes the corrected word to the file on disk, in English and in German."""

import os
import subprocess

from tvtest import WORK, find_window, page_to_screen, run_tests, wait_for_file, write_settings, xdotool
from webdriver import Session

# The middle of the first shown element matching arguments[0] whose text is arguments[1].
ELEMENT_POINT = """
    const [css, text, done] = [arguments[0], arguments[1], arguments[arguments.length - 1]];
    const deadline = Date.now() + 15000;
    (function poll() {
        const element = [...document.querySelectorAll(css)].find(
            (candidate) => candidate.offsetParent !== null && (text === null || candidate.textContent === text));
        if (element) {
            const box = element.getBoundingClientRect();
            done([Math.round(box.left + box.width / 2), Math.round(box.top + box.height / 2)]);
        } else if (Date.now() > deadline) done(null);
        else setTimeout(poll, 50);
    })();
"""

MENU_LABELS = """
    const done = arguments[arguments.length - 1];
    const deadline = Date.now() + 15000;
    (function poll() {
        const items = [...document.querySelectorAll(".tv-menu:not(.tv-submenu) > .tv-menu-item")];
        if (items.length) done(items.map((item) => [item.querySelector(".tv-menu-label").textContent,
                                                    item.classList.contains("is-strong")]));
        else if (Date.now() > deadline) done(null);
        else setTimeout(poll, 50);
    })();
"""


def correct_through_the_menu(instance, language, text, wrong, right):
    write_settings({"spellcheck": {"enabled": True, "languages": [language], "words": []}}, instance)
    path = os.path.join(WORK, f"{instance}.md")
    with open(path, "w", encoding="utf-8") as out:
        out.write(text)
    with Session(f"--instance={instance}", path) as session:
        word = session.execute_async(ELEMENT_POINT, ".tv-view.is-active .cm-content .cm-spell", wrong)
        assert word, (session.execute("return document.querySelector('.cm-content').innerHTML"), session.log.text())
        # Only the misspelt word is marked.
        marked = session.execute("return [...document.querySelectorAll('.cm-content .cm-spell')].map((n) => n.textContent)")
        assert marked == [wrong], marked
        window = find_window("Tessaravine", log=session.log.text)
        xdotool("windowfocus", "--sync", window)
        to_screen = page_to_screen(session, window)
        x, y = to_screen(word)
        xdotool("mousemove", str(x), str(y), "click", "3")
        labels = session.execute_async(MENU_LABELS)
        assert labels and labels[0] == [right, True], (labels, session.log.text())
        choice = session.execute_async(ELEMENT_POINT, ".tv-menu:not(.tv-submenu) > .tv-menu-item.is-strong", right)
        assert choice
        x, y = to_screen(choice)
        xdotool("mousemove", str(x), str(y), "click", "1")
        expected = text.replace(wrong, right, 1)
        assert wait_for_file(path, expected) == expected, session.log.text()


def test_an_english_word_is_corrected_through_the_spell_menu():
    correct_through_the_menu("spell-en", "en-US", "# Notes\n\nWe recieve the `recieve` parcel today.\n",
                             "recieve", "receive")


def test_a_german_word_is_corrected_through_the_spell_menu():
    correct_through_the_menu("spell-de", "de-DE", "Die Wohnug ist hell und groß.\n", "Wohnug", "Wohnung")


run_tests(globals())
