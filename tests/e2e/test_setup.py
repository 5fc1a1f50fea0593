"""The setup step of the real program: version records, and the previous run's workspace at the next start."""

import json
import os
import time

from tvtest import WORK, App, run_tests, write_settings

WORKSPACE = r"^\[INFO\] Workspace: (.*)$"


def data_folder():
    return os.path.join(os.environ["XDG_CONFIG_HOME"], "Tessaravine")


def read_text(path):
    with open(path, encoding="utf-8") as source:
        return source.read()


def saved_tabs():
    try:
        return json.loads(read_text(os.path.join(data_folder(), "settings.json"))).get("tabs")
    except (OSError, ValueError):
        return None  # not written yet, or caught in the rename


def workspace_of(app):
    return json.loads(app.wait_for_line(WORKSPACE).group(1))


def test_a_second_start_brings_back_the_first_runs_tabs_and_panes():
    docs = os.path.join(WORK, "docs")
    os.makedirs(docs)
    a, b, c = (os.path.join(docs, name) for name in ("a.md", "b.md", "c.md"))
    for path in (a, b, c):
        with open(path, "w", encoding="utf-8") as out:
            out.write(f"# {os.path.basename(path)}\n")
    side_by_side = {"type": "split", "dir": "row", "sizes": [1, 1], "children": [
        {"type": "pane", "tabs": [a, "unsaved:k1"], "showing": a},
        {"type": "pane", "tabs": [b], "showing": b}]}
    write_settings({"tabs": [a, "unsaved:k1", b], "activeTab": b, "windows": [{"layout": side_by_side}]})
    os.makedirs(os.path.join(data_folder(), "unsaved"), mode=0o700)
    with open(os.path.join(data_folder(), "unsaved", "k1.json"), "w", encoding="utf-8") as out:
        json.dump({"name": "Untitled 2", "mode": "markdown", "text": "a draft"}, out)
    with open(os.path.join(data_folder(), "last-version.txt"), "w", encoding="utf-8") as out:
        out.write("1.0.0\n")

    # The first run restores the stored workspace and opens its own file on top, in the
    # focused pane.
    with App(c, hooks=("workspace",)) as first:
        workspace = workspace_of(first)
        assert workspace["tabs"] == [a, "unsaved:k1", b, c], workspace
        assert workspace["activeTab"] == c, workspace
        panes = workspace["windows"][0]["layout"]["children"]
        assert [pane["tabs"] for pane in panes] == [[a, "unsaved:k1"], [b, c]], workspace
        assert first.has_line(r"^\[INFO\] Updated from 1\.0\.0 to 1\.0\.1\.$"), first.log_text()
        deadline = time.monotonic() + 10
        while saved_tabs() != [a, "unsaved:k1", b, c]:
            assert time.monotonic() < deadline, f"settings.json holds {saved_tabs()}; the log:\n{first.log_text()}"
            time.sleep(0.1)
    assert read_text(os.path.join(data_folder(), "last-version.txt")) == "1.0.1"
    assert read_text(os.path.join(data_folder(), "privacy-notice-seen.txt")) == "1.0.0"

    # The second run, without files, finds the first run's tabs, panes and active tab.
    with App(hooks=("workspace",)) as second:
        assert workspace_of(second) == workspace
        assert not second.has_line("Updated from"), second.log_text()


run_tests(globals())
