"""Who draws the title bar, with the real program: the window has the desktop's decorations only
while the `systemTitleBar` setting is on (GTK writes the window manager's _MOTIF_WM_HINTS), and
the page hears the desktop's caption buttons and title-bar double click from GTK's settings.ini."""

import json
import os
import re
import subprocess
import time

from tvtest import find_window, run_tests, write_settings
from webdriver import Session

WAIT_FOR_WINDOW_STATE = """
    const [field, wanted, done] = [arguments[0], arguments[1], arguments[arguments.length - 1]];
    const deadline = Date.now() + 10000;
    (function poll() {
        const ui = window.tessaravine && window.tessaravine.ui;
        const state = ui && ui.host ? ui.window : null;
        if (state && JSON.stringify(state[field]) === JSON.stringify(wanted)) done(state);
        else if (Date.now() > deadline) done(state);
        else setTimeout(poll, 20);
    })();
"""


# The caption buttons the page drew, once it drew any: their kinds, the row's classes, and where
# the row stands in the window.
DRAWN_CONTROLS = """
    const done = arguments[arguments.length - 1];
    const deadline = Date.now() + 10000;
    (function poll() {
        const row = document.querySelector('.tv-chrome .tv-controls');
        if (row) {
            const box = row.getBoundingClientRect();
            done({kinds: [...row.querySelectorAll('.tv-control')].map((button) => button.dataset.control),
                  classes: [...row.classList], left: box.left, right: box.right, width: window.innerWidth});
        } else if (Date.now() > deadline) done(null);
        else setTimeout(poll, 20);
    })();
"""


def motif_decorations(window):
    """The decorations field of the window's _MOTIF_WM_HINTS, or None when the window has none."""
    out = subprocess.run(["xprop", "-id", str(window), "_MOTIF_WM_HINTS"], capture_output=True, text=True,
                         check=True).stdout
    # "not found" on the window, or "no such atom" on the whole display.
    hints = re.search(r"=\s*(.*)", out)
    if not hints:
        return None
    # flags, functions, decorations, input mode, status
    return int(hints.group(1).split(",")[2].strip(), 0)


def wait_for_decorations(window, wanted, timeout=10.0):
    deadline = time.monotonic() + timeout
    while True:
        seen = motif_decorations(window)
        if seen == wanted or time.monotonic() > deadline:
            return seen
        time.sleep(0.05)


def gtk_settings(**values):
    """GTK's settings.ini in the test's private configuration folder."""
    folder = os.path.join(os.environ["XDG_CONFIG_HOME"], "gtk-3.0")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "settings.ini"), "w") as out:
        out.write("[Settings]\n" + "".join(f"{key.replace('_', '-')}={value}\n" for key, value in values.items()))


def window_state(session, field, wanted):
    return session.execute_async(WAIT_FOR_WINDOW_STATE, field, wanted)


def test_the_window_has_decorations_only_with_the_system_title_bar():
    write_settings({"systemTitleBar": True}, "system-bar")
    with Session("--instance=system-bar", hooks=("page",)) as session:
        window = find_window("Tessaravine", log=session.log.text)
        assert window_state(session, "titleBar", "system")["edgeResize"] is False
        # GTK asks nothing of the window manager for a decorated window: its frame stays.
        assert motif_decorations(window) is None, session.log.text()

        assert session.invoke("test_hook", {"action": "systemTitleBar", "on": False}) == ("ok", None)
        assert wait_for_decorations(window, 0) == 0, session.log.text()
        assert window_state(session, "edgeResize", True)["titleBar"] == "custom"

        assert session.invoke("test_hook", {"action": "systemTitleBar", "on": True}) == ("ok", None)
        assert wait_for_decorations(window, 1) == 1, session.log.text()
        assert window_state(session, "titleBar", "system")["titleBar"] == "system"


def test_without_the_system_title_bar_the_window_starts_undecorated():
    write_settings({"systemTitleBar": False}, "custom-bar")
    with Session("--instance=custom-bar", hooks=("page",)) as session:
        window = find_window("Tessaravine", log=session.log.text)
        # The title bar's kind and the edge resizing come in messages of their own: wait for both.
        assert window_state(session, "edgeResize", True)["titleBar"] == "custom"
        assert motif_decorations(window) == 0, session.log.text()


def test_the_page_hears_the_desktops_caption_buttons_and_double_click():
    gtk_settings(gtk_decoration_layout="close:", gtk_titlebar_double_click="minimize")
    # A desktop of no known look: the buttons keep the neutral style.
    with Session("--instance=layout", hooks=("page",), env={"XDG_CURRENT_DESKTOP": "X-Test"}) as session:
        layout = {"side": "left", "style": "neutral", "buttons": ["close"]}
        state = window_state(session, "buttonLayout", layout)
        assert state["buttonLayout"] == layout, json.dumps(state)
        assert state["doubleClick"] == "minimize", json.dumps(state)
        assert state["insetLeft"] == 0, json.dumps(state)



def test_the_real_page_draws_the_close_button_where_the_desktop_puts_it():
    gtk_settings(gtk_decoration_layout="close:")
    with Session("--instance=left-close", hooks=("page",), env={"XDG_CURRENT_DESKTOP": "X-Test"}) as session:
        drawn = session.execute_async(DRAWN_CONTROLS)
        assert drawn is not None, session.log.text()
        assert drawn["kinds"] == ["close"], drawn
        assert "tv-controls-left" in drawn["classes"], drawn
        assert drawn["right"] < drawn["width"] / 2, drawn


run_tests(globals())
