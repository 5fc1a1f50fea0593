"""The local-file scheme in the real program: a page shows the picture beside an open note and
asks the scheme for what it refuses, while the product page, under its own policy, may load the
picture but never fetch the scheme."""

import os
import struct
import zlib

from tvtest import FIXTURES, WORK, App, run_tests
from webdriver import Session

FOLDER = os.path.join(WORK, "local files")
PICTURE = os.path.join(FOLDER, "My Pic.PNG")
NOTE = os.path.join(FOLDER, "note.md")


def png(width, height):
    """A grey picture; its text chunk makes it longer than the ranges asked for."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\x00" + b"\x80" * (3 * width) for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"tEXt", b"Comment\x00" + b"x" * 200) + chunk(b"IDAT", zlib.compress(rows))
            + chunk(b"IEND", b""))


os.makedirs(FOLDER, exist_ok=True)
with open(PICTURE, "wb") as out:
    out.write(png(3, 2))
with open(NOTE, "w", encoding="utf-8") as out:
    out.write("# A note\n\n![](<My Pic.PNG>)\n")
with open(os.path.join(FOLDER, "notes.txt"), "w", encoding="utf-8") as out:
    out.write("not media\n")
SIZE = os.path.getsize(PICTURE)

app = App(NOTE, hooks=("page", "local-file"), assets=os.path.join(FIXTURES, "local_files"))


def answer(method, status):
    """The logged answer of the scheme with that method and status: its headers, in order."""
    found = app.wait_for_line(rf"^\[INFO\] Local file: {method} {status} (.*)$")
    return found.group(1).split(" | ")


def test_the_picture_beside_an_open_note_loads():
    app.start()
    app.wait_for_line(r"^\[INFO\] Page: img 3x2$")
    assert answer("GET", 200) == ["Content-Type: image/png", "Cache-Control: no-cache", "Accept-Ranges: bytes",
                                  f"Content-Length: {SIZE}"]


def test_head_is_not_allowed():
    app.wait_for_line(r"^\[INFO\] Page: head ")
    assert answer("HEAD", 405) == ["Content-Type: text/plain"]


def test_a_file_that_is_not_media_is_forbidden():
    app.wait_for_line(r"^\[INFO\] Page: txt ")
    assert answer("GET", 403) == ["Content-Type: text/plain"]


def test_a_range_is_answered_with_its_bytes():
    app.wait_for_line(r"^\[INFO\] Page: range ")
    assert answer("GET", 206) == ["Content-Type: image/png", "Cache-Control: no-cache", "Accept-Ranges: bytes",
                                  "Content-Length: 100", f"Content-Range: bytes 0-99/{SIZE}"]
    app.wait_for_line(r"^\[INFO\] Page: all done$")
    assert not app.has_line(r"Page: failed"), app.log_text()
    app.stop()


def test_the_product_page_shows_the_picture_but_cannot_fetch_the_scheme():
    with Session(NOTE) as session:
        outcome = session.execute_async("""
            const done = arguments[arguments.length - 1];
            const url = 'tessaravinefile://localhost/' + encodeURIComponent(arguments[0]);
            const violations = [];
            document.addEventListener('securitypolicyviolation', (e) => violations.push(e.violatedDirective));
            const img = new Image();
            const shown = new Promise((resolve) => {
                img.onload = () => resolve(img.naturalWidth);
                img.onerror = () => resolve(0);
            });
            img.src = url;
            const fetched = fetch(url).then((r) => 'loaded ' + r.status, (e) => 'refused ' + e.name);
            Promise.all([shown, fetched]).then(([width, fetch]) => done({width, fetch, violations}));
        """, PICTURE)
    assert outcome == {"width": 3, "fetch": "refused TypeError", "violations": ["connect-src"]}, outcome


run_tests(globals())
