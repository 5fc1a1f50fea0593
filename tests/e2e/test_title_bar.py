"""The page's own title bar in the real program: the files of the command line stand as tabs in
the title bar in their order with the active one marked, a file deleted on disk shows its tab's
deleted label, and a file name that looks like markup shows as it is."""

import os
import time

from tvtest import WORK, run_tests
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


def test_the_program_ends_with_the_session():
    session.close()
    time.sleep(0.1)


if __name__ == "__main__":
    run_tests(globals())
