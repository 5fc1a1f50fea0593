"""A CSV file edited through the table grid in the real program: opened from the command line
(a byte-order mark, CR LF records, a quoted cell holding a line break), one cell clicked with the
real pointer and typed into with real keys; within two seconds the file holds the expected bytes,
and Tab in the last cell adds a record on disk."""

import os
import subprocess
import time

from tvtest import START_TIMEOUT, WAIT_FOR_POINTER, WORK, find_window, page_to_screen, run_tests, xdotool
from webdriver import Session

BEFORE = b'\xef\xbb\xbfname,note\r\nfig,"two\nlines"\r\nplum,3\r\n'
TYPED = b'\xef\xbb\xbfname,note\r\nfig,"two\nlines"\r\nplum,34\r\n'
ADDED = b'\xef\xbb\xbfname,note\r\nfig,"two\nlines"\r\nplum,34\r\n,\r\n'

# The right part of a cell (its text's end) in page coordinates, once the grid shows.
WAIT_FOR_CELL = """
    const [row, col, done] = [arguments[0], arguments[1], arguments[arguments.length - 1]];
    const deadline = Date.now() + 10000;
    (function poll() {
        const cell = document.querySelector(
            `.tv-view.is-active .cm-table [data-row="${row}"][data-col="${col}"]`);
        if (cell) {
            const box = cell.getBoundingClientRect();
            done([Math.round(box.right - 6), Math.round(box.top + box.height / 2)]);
        } else if (Date.now() > deadline) done(null);
        else setTimeout(poll, 20);
    })();
"""

WAIT_FOR_OPEN_CELL = """
    const done = arguments[arguments.length - 1];
    const deadline = Date.now() + 10000;
    (function poll() {
        const cell = document.querySelector('.cm-table .is-editing');
        const content = cell && cell.querySelector('.cm-content');
        if (content && content.contains(document.activeElement)) done([cell.dataset.row, cell.dataset.col]);
        else if (Date.now() > deadline) done(null);
        else setTimeout(poll, 20);
    })();
"""

def wait_for_bytes(path, expected, seconds):
    deadline = time.monotonic() + seconds
    while True:
        with open(path, "rb") as source:
            data = source.read()
        if data == expected or time.monotonic() > deadline:
            return data
        time.sleep(0.02)


def test_a_csv_edited_through_the_grid_reaches_its_file_byte_for_byte():
    path = os.path.join(WORK, "prices.csv")
    with open(path, "wb") as out:
        out.write(BEFORE)
    with Session("--instance=table-mode", path) as session:
        cell = session.execute_async(WAIT_FOR_CELL, 2, 1)
        assert cell, session.log.text()
        window = find_window("Tessaravine", log=session.log.text)
        xdotool("windowfocus", "--sync", window)
        to_screen = page_to_screen(session, window)
        x, y = to_screen(cell)
        xdotool("mousemove", str(x), str(y), "click", "1")
        assert session.execute_async(WAIT_FOR_OPEN_CELL) == ["2", "1"], session.log.text()
        xdotool("key", "--clearmodifiers", "End")
        xdotool("type", "--delay", "60", "4")
        assert wait_for_bytes(path, TYPED, 2.0) == TYPED
        xdotool("key", "--clearmodifiers", "Tab")
        assert wait_for_bytes(path, ADDED, START_TIMEOUT) == ADDED
        assert session.execute_async(WAIT_FOR_OPEN_CELL) == ["3", "0"]


run_tests(globals())
