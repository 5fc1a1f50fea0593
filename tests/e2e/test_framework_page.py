"""The window framework with the real program: the page on the asset scheme, its commands, the
host's channel messages, the refusals, and what the window shows."""

import os

from tvtest import FIXTURES, App, run_tests, save_artifact, screenshot

PAGE_COLOR = (200, 40, 160)

app = App(hooks=("page",), assets=os.path.join(FIXTURES, "framework"))


def test_the_window_opens_with_the_page():
    app.start()
    app.wait_for_line(r"^\[INFO\] Page: page loaded$")
    app.window_id()


def test_the_pages_connect_reaches_the_host():
    app.wait_for_line(r"^\[INFO\] The page connected\.$")


def test_channel_messages_from_several_threads_arrive_in_order():
    app.wait_for_line(r"^\[INFO\] Page: flood 100 from 4 senders in order$")


def test_ungranted_and_unknown_commands_are_refused():
    app.wait_for_line(r"Page: plugin:clipboard\|read_text refused: Command plugin:clipboard\|read_text not allowed by ACL$")
    app.wait_for_line(r"Page: no_such_command refused: Unknown command no_such_command\.$")


def test_a_lone_surrogate_reaches_the_host_as_a_replacement_character():
    found = app.wait_for_line(r"Page: half an emoji (.*)$")
    assert found.group(1) == "[\ufffd]", found.group(0)


def test_messages_from_another_origin_are_dropped():
    app.wait_for_line(r"Page: foreign frame done$")
    assert not app.has_line("FOREIGN"), app.log_text()


def test_navigation_away_from_the_asset_origin_is_refused():
    app.wait_for_line(r"Navigation refused: http://localhost:8123/elsewhere\.html$")
    app.wait_for_line(r"Page: still at tessaravine://localhost/index\.html$")
    app.wait_for_line(r"Page: all done$")


def test_the_window_shows_the_rendered_page():
    window = app.window_id()
    image = screenshot(window)
    share = image.fraction(PAGE_COLOR)
    if share < 0.5:
        path = save_artifact("framework-page.ppm", b"P6 %d %d 255\n" % (image.width, image.height) + image.pixels)
        raise AssertionError(f"only {share:.0%} of the window shows the page colour; screenshot in {path}")
    assert image.width >= 1000 and image.height >= 700, (image.width, image.height)


def test_sigterm_asks_the_application_to_quit():
    app.stop()
    assert app.process.returncode == 0, app.log_text()
    app.wait_for_line(r"^\[INFO\] Received SIGTERM; asking the application to quit\.$")


run_tests(globals())
