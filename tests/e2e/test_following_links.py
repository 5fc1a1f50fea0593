"""Following links in the real program, with the real keys and pointer: a Ctrl+click on a wiki
link to a note that does not exist yet creates the note, empty, in the folder of the document
(not in the program's working folder, not one folder up) and shows it in a tab of its own; a
Ctrl+click on a wiki link with a heading opens that note scrolled to the heading."""

import os
import subprocess
import time

from tvtest import START_TIMEOUT, WORK, find_window, run_tests, xdotool
from webdriver import Session

INSTANCE = "following-links"
ROOT = os.path.join(WORK, "following links")
FOLDER = os.path.join(ROOT, "notes")
NOTE = os.path.join(FOLDER, "note.md")
PLAN = os.path.join(FOLDER, "Plan.md")
GUIDE = os.path.join(FOLDER, "Guide.md")
NOTE_TEXT = "# Links\n\nSee [[Plan]] and [[Guide#Second part|the second part]].\n"
# The heading stands far below the first screen, so only a scroll brings it into sight.
GUIDE_TEXT = ("# Guide\n\n" + "".join(f"Line {n} of the first part.\n\n" for n in range(120))
              + "## Second part\n\nHere.\n\n" + "".join(f"Line {n} of the second part.\n\n" for n in range(120)))

# The active document once it is the one at `path` and its editor shows: its docId, its text,
# the scroller's height and where the line `heading` (1-based, or 0 for none) stands from the
# scroller's top, in pixels (null when the editor does not draw it).
SHOWN = """
    const [path, heading, done] = [arguments[0], arguments[1], arguments[arguments.length - 1]];
    const deadline = Date.now() + 10000;
    (function poll() {
        const debug = window.tessaravine;
        const tab = debug && debug.ui && debug.ui.host ? debug.ui.tabs.list().find((t) => t.path === path) : null;
        const doc = tab && debug.active === tab.tabId ? debug.docs.get(tab.tabId) : null;
        const element = document.querySelector('.tv-view.is-active .cm-editor');
        if (doc && element && element.closest('.tv-view').dataset.docId === tab.tabId) {
            const view = doc.view;
            const scroller = view.scrollDOM.getBoundingClientRect();
            const at = heading ? view.coordsAtPos(view.state.doc.line(heading).from) : null;
            done({docId: tab.tabId, text: view.state.doc.toString(), height: scroller.height,
                  line: at ? at.top - scroller.top : null});
        } else if (Date.now() > deadline) done(null);
        else setTimeout(poll, 20);
    })();
"""

# Where a text of the active editor is on the screen: the middle of its first character, in the
# page's coordinates, with what the window has around the page (the web view stands at the
# window's bottom right, the menu bar above it).
TEXT_AT = """
    const view = window.tessaravine.docs.get(window.tessaravine.active).view;
    const pos = view.state.doc.toString().indexOf(arguments[0]);
    const box = view.coordsAtPos(pos + 1);
    return {x: box.left, y: (box.top + box.bottom) / 2,
            dx: window.outerWidth - window.innerWidth, dy: window.outerHeight - window.innerHeight};
"""

session = None


def write_text(path, text):
    with open(path, "w", encoding="utf-8") as out:
        out.write(text)


def ctrl_click(text):
    """Holds Ctrl and clicks the real pointer on the first character of `text` in the editor."""
    window = find_window("Tessaravine", log=session.log.text)
    fields = dict(line.split("=", 1) for line in xdotool("getwindowgeometry", "--shell", window).split())
    place = session.execute(TEXT_AT, text)
    x = int(fields["X"]) + place["dx"] + int(place["x"]) + 1
    y = int(fields["Y"]) + place["dy"] + int(place["y"])
    xdotool("windowfocus", "--sync", window)
    xdotool("mousemove", "--sync", str(x), str(y))
    xdotool("keydown", "ctrl")
    try:
        xdotool("click", "1")
    finally:
        xdotool("keyup", "ctrl")


def shown(path, heading=0):
    found = session.execute_async(SHOWN, path, heading)
    assert found is not None, f"{path} is not shown; the log:\n{session.log.text()}"
    return found


def note_id():
    return session.execute("return window.tessaravine.ui.tabs.list().find((t) => t.path === arguments[0]).tabId;",
                           NOTE)


def test_a_wiki_link_to_a_missing_note_creates_it_in_the_documents_folder_and_shows_it():
    global session
    os.makedirs(FOLDER, exist_ok=True)
    write_text(NOTE, NOTE_TEXT)
    write_text(GUIDE, GUIDE_TEXT)
    session = Session(f"--instance={INSTANCE}", NOTE, hooks=("page",))
    assert shown(NOTE)["text"] == NOTE_TEXT
    ctrl_click("Plan]]")
    note = shown(PLAN)
    assert note["text"] == "", note
    assert os.path.getsize(PLAN) == 0
    assert sorted(os.listdir(FOLDER)) == ["Guide.md", "Plan.md", "note.md"]
    assert os.listdir(ROOT) == ["notes"]
    assert not os.path.exists(os.path.join(os.getcwd(), "Plan.md"))


def test_a_wiki_link_with_a_heading_opens_the_note_scrolled_to_it():
    heading = GUIDE_TEXT.splitlines().index("## Second part") + 1
    back = session.execute_async("""
        const done = arguments[arguments.length - 1];
        window.tessaravine.shellCall('focusTab', {tabId: arguments[0]})
            .then((result) => done({result}), (error) => done({error: error.message}));
    """, note_id())
    assert "error" not in back, back
    assert shown(NOTE)["text"] == NOTE_TEXT
    ctrl_click("Guide#")
    # Near the top of the scroller; the editor draws no line far outside it (line null).
    in_sight = lambda found: found["line"] is not None and 0 <= found["line"] < found["height"] / 3
    deadline = time.monotonic() + START_TIMEOUT
    guide = shown(GUIDE, heading)
    # The scroll comes a moment after the tab shows.
    while not in_sight(guide) and time.monotonic() < deadline:
        time.sleep(0.1)
        guide = shown(GUIDE, heading)
    assert in_sight(guide), guide
    assert guide["text"] == GUIDE_TEXT


def test_the_program_ends_with_the_session():
    session.close()


run_tests(globals())
