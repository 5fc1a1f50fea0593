"""The page's own title bar in the real program: the files of the command line stand as tabs in
the title bar in their order with the active one marked, a file deleted on disk shows its tab's
deleted label, a file name that looks like markup shows as it is, and a tab dragged with the real
pointer onto the right of the document splits the window into two panes."""

import os
import subprocess
import time

from tvtest import WORK, find_window, run_tests, xdotool
from webdriver import Session

INSTANCE = "title-bar"
ODD_NAME = "<img src=x onerror=alert(1)>.md"

# The title bar's tabs once `count` are there and the host's tabs agree: [tab id, title, active,
# deleted label or null] each, with the host's active tab id.
ROW_TABS = """
    const [count, wantDeleted] = arguments;
    const done = arguments[arguments.length - 1];
    const deadline = Date.now() + 10000;
    (function poll() {
        const tabs = [...document.querySelectorAll('.tv-chrome .tv-tab')].map((tab) => [
            tab.dataset.tab,
            tab.querySelector('.tv-tab-title').textContent,
            tab.classList.contains('is-active') && tab.getAttribute('aria-selected') === 'true',
            tab.querySelector('.tv-deleted') ? tab.querySelector('.tv-deleted').textContent : null,
        ]);
        const debug = window.tessaravine;
        const deleted = tabs.filter((tab) => tab[3] !== null).length;
        if (debug && tabs.length === count && deleted === wantDeleted) {
            done({tabs, active: debug.ui.tabs.activeTabId,
                  images: document.querySelectorAll('.tv-chrome img').length});
        } else if (Date.now() > deadline) done({tabs, timedOut: true});
        else setTimeout(poll, 20);
    })();
"""

session = None
paths = []


def make_file(name, text):
    path = os.path.join(WORK, name)
    with open(path, "w", encoding="utf-8") as out:
        out.write(text)
    return path


def test_command_line_files_stand_in_the_title_bar_in_order_with_the_active_one_marked():
    global session
    paths.extend([make_file("first.md", "# One\n"), make_file(ODD_NAME, "odd\n"), make_file("third.txt", "three\n")])
    session = Session(f"--instance={INSTANCE}", *paths, hooks=("page",))
    row = session.execute_async(ROW_TABS, 3, 0)
    assert "timedOut" not in row, row
    titles = [tab[1] for tab in row["tabs"]]
    assert titles == ["first.md", ODD_NAME, "third.txt"], row
    marked = [tab[0] for tab in row["tabs"] if tab[2]]
    assert marked == [row["active"]], row
    # The odd name is text: no element was made of it.
    assert row["images"] == 0, row


def test_a_file_deleted_on_disk_shows_its_tabs_deleted_label():
    os.remove(paths[0])
    row = session.execute_async(ROW_TABS, 3, 1)
    assert "timedOut" not in row, row
    assert [(tab[1], tab[3]) for tab in row["tabs"]] == [
        ("first.md", "Deleted"), (ODD_NAME, None), ("third.txt", None)], row


# Where a page element is on the screen: the web view stands at the window's bottom right (the
# menu bar above it), so its offset is what the window has around the page.
PLACE = """
    const box = document.querySelector(arguments[0]).getBoundingClientRect();
    return {x: box.left, y: box.top, width: box.width, height: box.height,
            dx: window.outerWidth - window.innerWidth, dy: window.outerHeight - window.innerHeight};
"""

PANES = """
    return {panes: [...document.querySelectorAll('.tv-pane')].map((pane) => pane.dataset.pane),
            bars: [...document.querySelectorAll('.tv-chrome .tv-bar')].map((bar) =>
                [...bar.querySelectorAll('.tv-tab')].map((tab) => tab.querySelector('.tv-tab-title').textContent)),
            views: [...document.querySelectorAll('.tv-view')].map((view) =>
                [view.dataset.docId, view.closest('.tv-pane').dataset.pane])};
"""


def on_screen(selector, fx, fy):
    """The screen point at fractions fx, fy of the element's box."""
    window = find_window("Tessaravine", log=session.log.text)
    fields = dict(line.split("=", 1) for line in xdotool("getwindowgeometry", "--shell", window).split())
    box = session.execute(PLACE, selector)
    return (int(fields["X"]) + box["dx"] + int(box["x"] + box["width"] * fx),
            int(fields["Y"]) + box["dy"] + int(box["y"] + box["height"] * fy))


def test_a_tab_dragged_onto_the_right_of_the_document_makes_a_second_pane():
    start = on_screen('.tv-chrome .tv-tab:last-child', 0.5, 0.5)
    end = on_screen('.tv-pane-body', 0.95, 0.5)
    xdotool("mousemove", "--sync", str(start[0]), str(start[1]))
    xdotool("mousedown", "1")
    try:
        for i in range(1, 11):
            xdotool("mousemove", str(start[0] + (end[0] - start[0]) * i // 10), str(start[1] + (end[1] - start[1]) * i // 10))
            time.sleep(0.03)
    finally:
        xdotool("mouseup", "1")
    deadline = time.monotonic() + 10
    while len(session.execute(PANES)["panes"]) != 2 and time.monotonic() < deadline:
        time.sleep(0.1)
    panes = session.execute(PANES)
    assert panes["bars"] == [["first.md", ODD_NAME], ["third.txt"]], panes
    moved = dict(panes["views"])
    assert len(set(moved.values())) == 2 and moved[panes["views"][0][0]] != moved[panes["views"][2][0]], panes


def test_the_program_ends_with_the_session():
    session.close()
    time.sleep(0.1)


if __name__ == "__main__":
    run_tests(globals())
