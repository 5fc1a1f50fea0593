"""The live preview in the real program: with the editor unfocused a heading shows without its
marks, a relative picture loads through the local-file scheme, math is drawn by KaTeX and a
callout shows its head; a press on a task's box puts the checked box into the file on disk; and
after the page reloads the caret and the top line are where they were."""

import base64
import os
import time
import urllib.parse

from tvtest import START_TIMEOUT, WORK, run_tests, wait_until
from webdriver import Session

INSTANCE = "live-preview"
# A 4 × 2 picture.
PNG = base64.b64decode("iVBORw0KGgoAAAANSUhEUgAAAAQAAAACCAYAAAB/qH1jAAAAEklEQVR4nGP4z8DwHxkzoAsAAA8hD/EEN8afAAAAAElFTkSuQmCC")
FILLER = "".join(f"Line {n} of the notes.\n\n" for n in range(1, 200))
TEXT = ("# Field notes\n\n![A dot](pictures/dot.png)\n\nEnergy is $E=mc^2$ here.\n\n"
        "- [ ] water the plants\n\n> [!tip] Keep going\n> Every day.\n\n" + FILLER)

WAIT_FOR_EDITOR = """
    const done = arguments[arguments.length - 1];
    const deadline = Date.now() + 10000;
    (function poll() {
        const view = document.querySelector('.tv-view.is-active');
        const content = view && view.querySelector('.cm-editor .cm-content');
        if (content && window.tessaravine && document.activeElement === content) done(true);
        else if (Date.now() > deadline) done(false);
        else setTimeout(poll, 20);
    })();
"""

WHAT_SHOWS = """
    const done = arguments[arguments.length - 1];
    document.activeElement.blur();
    const deadline = Date.now() + 10000;
    (function poll() {
        const img = document.querySelector('.tv-view.is-active .cm-image-wrap img');
        const heading = document.querySelector('.tv-view.is-active .cm-line.cm-h1');
        const shown = {
            heading: heading ? heading.textContent : null,
            image: img ? img.getAttribute('src') : null,
            width: img ? img.naturalWidth : 0,
            math: document.querySelectorAll('.cm-math-inline .katex .katex-html').length,
            callout: (document.querySelector('.cm-callout-head') || {}).textContent === '',
            box: (document.querySelector('.cm-task-checkbox') || {getAttribute: () => null}).getAttribute('aria-checked'),
        };
        // KaTeX loads with the first formula shown, as the picture does.
        if ((shown.width > 0 && shown.heading === 'Field notes' && shown.math > 0) || Date.now() > deadline) done(shown);
        else setTimeout(poll, 50);
    })();
"""

# Where the selection and the scrolled area stand, by line and column.
POSITION = """
    const d = window.tessaravine;
    const view = d.docs.get(d.active).view;
    const main = view.state.selection.main;
    const at = (pos) => { const line = view.state.doc.lineAt(pos); return [line.number, pos - line.from + 1]; };
    const top = view.scrollDOM.getBoundingClientRect().top - view.documentTop;
    return {anchor: at(main.anchor), head: at(main.head),
            topLine: view.state.doc.lineAt(view.lineBlockAtHeight(top).from).number};
"""


session = None
path = os.path.join(WORK, "notes", "field.md")


def on_disk():
    with open(path, encoding="utf-8") as source:
        return source.read()


def test_the_preview_renders_heading_picture_math_task_and_callout():
    global session
    os.makedirs(os.path.join(WORK, "notes", "pictures"), exist_ok=True)
    with open(os.path.join(WORK, "notes", "pictures", "dot.png"), "wb") as out:
        out.write(PNG)
    with open(path, "w", encoding="utf-8") as out:
        out.write(TEXT)
    session = Session(f"--instance={INSTANCE}", path, hooks=("page", "link"))
    assert session.execute_async(WAIT_FOR_EDITOR), session.log.text()
    # The parse and the widgets below the first screen may come a moment after the editor.
    def widgets_drawn():
        now = session.execute_async(WHAT_SHOWS)
        return now if now["math"] and now["callout"] and now["box"] is not None else None

    try:
        shown = wait_until(widgets_drawn, "the preview's widgets")
    except AssertionError:
        shown = session.execute_async(WHAT_SHOWS)
    assert shown["heading"] == "Field notes", shown
    assert shown["image"].startswith("tessaravinefile://"), shown
    assert urllib.parse.unquote(shown["image"]).endswith(os.path.join(WORK, "notes", "pictures", "dot.png")), shown
    assert shown["width"] == 4, shown
    assert shown["math"] == 1, shown
    assert shown["callout"] is True, shown
    assert shown["box"] == "false", shown


def test_a_press_on_the_tasks_box_checks_it_in_the_file():
    session.click(session.find(".cm-task-checkbox"))
    wait_until(lambda: "- [x] water the plants" in on_disk(), f"the file did not get the checked box: {on_disk()[:120]!r}")


def test_the_caret_and_the_top_line_come_back_after_a_reload():
    session.execute("""
        const d = window.tessaravine;
        const view = d.docs.get(d.active).view;
        const line = view.state.doc.line(150);
        view.dispatch({selection: {anchor: line.from + 2, head: line.from + 6}});
        view.scrollDOM.scrollTop = 3000;
    """)
    # The top edge in the middle of a line: a line's top itself may lie at a fraction of a pixel.
    session.execute_async("""
        const done = arguments[arguments.length - 1];
        requestAnimationFrame(() => {
            const d = window.tessaravine;
            const view = d.docs.get(d.active).view;
            const distance = view.scrollDOM.getBoundingClientRect().top - view.documentTop;
            const block = view.lineBlockAtHeight(distance);
            view.scrollDOM.scrollTop += Math.round(block.top + block.height / 2 - distance);
            requestAnimationFrame(() => done(true));
        });
    """)
    before = wait_until(lambda: (lambda p: p if p["topLine"] > 20 else None)(session.execute(POSITION)),
                        "the view did not scroll")
    # The page reports its state a second after the last change; the host keeps it for the tab.
    time.sleep(2.5)
    session._session("POST", "/refresh", {})
    assert session.execute_async(WAIT_FOR_EDITOR), session.log.text()
    after = wait_until(lambda: (lambda p: p if p["topLine"] > 1 else None)(session.execute(POSITION)),
                       "the top line did not come back")
    assert after == before, (before, after)


def test_the_program_ends_with_the_session():
    session.close()


run_tests(globals())
