"""What the real program's host keeps in its own memory: the window icon only where the program
file has it (the window system's icon uses those bytes), and an open document's text once (the
last text read from the file, which the merge of an outside change needs) once the page has it.
Copies are counted in the host's anonymous memory, read through /proc."""

import os
import struct
import zlib

from tvtest import WORK, App, run_tests, wait_until

ICON = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "app", "icons", "icon.png")
READY = r"^\[INFO\] Link: ready$"
PAGE = 4096


def icon_rows(path):
    """The rows of an 8-bit RGBA PNG, as the program compiles them in."""
    with open(path, "rb") as source:
        data = source.read()
    pos, packed = 8, b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert (depth, colour, interlace) == (8, 6, 0), "the icon is no plain 8-bit RGBA PNG"
        elif kind == b"IDAT":
            packed += body
        pos += 12 + length
    raw = zlib.decompress(packed)
    stride = width * 4
    rows, previous = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            left = line[i - 4] if i >= 4 else 0
            up = previous[i]
            corner = previous[i - 4] if i >= 4 else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                guess = left + up - corner
                near = min((abs(guess - left), 0, left), (abs(guess - up), 1, up), (abs(guess - corner), 2, corner))
                line[i] = (line[i] + near[2]) & 255
        rows.append(bytes(line))
        previous = line
    return rows


def present_runs(pagemap, low, high):
    """The stretches of [low, high) whose pages are in memory (the present bit of pagemap)."""
    start = None
    step = PAGE * 65536
    for base in range(low, high, step):
        end = min(high, base + step)
        pagemap.seek(base // PAGE * 8)
        entries = struct.unpack(f"{(end - base) // PAGE}Q", pagemap.read((end - base) // PAGE * 8))
        for index, entry in enumerate(entries):
            address = base + index * PAGE
            if entry >> 63:
                if start is None:
                    start = address
            elif start is not None:
                yield start, address
                start = None
    if start is not None:
        yield start, high


def anonymous_copies(pid, needle):
    """How often `needle` stands in the process's memory that no file backs (heap, mappings of
    its own), in the pages it holds."""
    regions = []
    with open(f"/proc/{pid}/maps", encoding="utf-8") as maps:
        for line in maps:
            fields = line.split()
            name = fields[5] if len(fields) > 5 else ""
            if "r" in fields[1] and name in ("", "[heap]", "[stack]"):
                regions.append(tuple(int(x, 16) for x in fields[0].split("-")))
    found = 0
    with open(f"/proc/{pid}/mem", "rb", 0) as memory, open(f"/proc/{pid}/pagemap", "rb", 0) as pagemap:
        for low, high in regions:
            for start, end in present_runs(pagemap, low, high):
                try:
                    memory.seek(start)
                    data = memory.read(end - start)
                except OSError:
                    continue
                found += data.count(needle)
    return found


def test_the_host_holds_its_window_icon_only_in_its_program_file():
    rows = icon_rows(ICON)
    # A stretch of a middle row, which no other row repeats.
    needle = rows[len(rows) // 2][len(rows[0]) // 4:3 * len(rows[0]) // 4]
    assert b"".join(rows).count(needle) == 1
    with App(hooks=("link",)) as app:
        app.wait_for_line(READY)
        # A megabyte each: the program's own list of the pixels, and the copy that a pixbuf over
        # GBytes makes once GTK asks for its pixels, both kept for good.
        assert anonymous_copies(app.process.pid, needle) == 0


def test_the_host_holds_an_open_documents_text_once_when_the_page_has_it():
    # Numbered lines, so a stretch from the middle stands nowhere else in the text.
    text = "".join(f"Line {n} of a document the host reads once and the page shows.\n" for n in range(40000))
    path = os.path.join(WORK, "large.md")
    with open(path, "w", encoding="utf-8") as out:
        out.write(text)
    needle = text[len(text) // 2:len(text) // 2 + 64].encode()
    with App(path, hooks=("link",)) as app:
        app.wait_for_line(READY)
        app.wait_for_line(r"^\[INFO\] Link: sent open t\d+$")
        pid = app.process.pid
        # The message to the page and the buffers on its way are given back once it is sent.
        wait_until(lambda: anonymous_copies(pid, needle) == 1,
                   lambda: f"one copy of the text in the host ({anonymous_copies(pid, needle)} found)", timeout=30)


run_tests(globals())
