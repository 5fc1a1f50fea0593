"""The main window under a window manager: maximised when it was saved so, and a start by the
command-line tool (--background) that leaves the keyboard focus where it was."""

import os
import subprocess
import time

from tvtest import (FIXTURES, START_TIMEOUT, App, active_window, run_tests, start_window_manager, wait_until,
                    write_settings)

PAGE = os.path.join(FIXTURES, "window")


manager = start_window_manager()


def test_a_window_saved_maximised_opens_maximised():
    write_settings({"window": {"left": 100, "top": 80, "width": 900, "height": 600, "maximized": True}}, "max")
    with App("--instance=max", hooks=("page",), assets=PAGE) as app:
        window = app.window_id()

        def maximised():
            state = subprocess.run(["xprop", "-id", window, "_NET_WM_STATE"], capture_output=True, text=True).stdout
            return "_NET_WM_STATE_MAXIMIZED_VERT" in state and "_NET_WM_STATE_MAXIMIZED_HORZ" in state

        wait_until(maximised, "the window was not maximised")


def test_a_background_start_does_not_take_the_focus():
    with App("--instance=front", hooks=("page",), assets=PAGE) as front:
        front_window = front.window_id()
        wait_until(lambda: active_window() == front_window, "the first window did not get the focus")
        with App("--instance=back", "--background", hooks=("page",), assets=PAGE) as back:
            back.window_id()
            back.wait_for_line(r"Page: theme ")
            time.sleep(0.5)
            assert active_window() == front_window, "the background start took the focus"
        # The same start without --background does take it, so the check above means something.
        with App("--instance=next", hooks=("page",), assets=PAGE) as following:
            next_window = following.window_id()
            wait_until(lambda: active_window() == next_window, "a normal start did not get the focus")


try:
    run_tests(globals())
finally:
    manager.terminate()
