"""The main window of the real program: the placement saved in settings.json, the theme's colour
painted by the host before the page draws anything, the system's dark preference, and the
start-failure report when the window cannot get its web view."""

import os
import re
import subprocess
import tempfile

from tvtest import FIXTURES, WORK, App, find_window, press_keys, run_tests, save_artifact, screenshot, write_settings

PAGE = os.path.join(FIXTURES, "window")
SCREEN = (1280, 800)
DARK_MOOS = (0x1B, 0x1F, 0x1E)
DARK_BLATT = (0x1E, 0x1E, 0x1E)
LIGHT_BLATT = (0xFF, 0xFF, 0xFF)


def geometry(window):
    """The window's position and size on the screen, from xwininfo."""
    info = subprocess.run(["xwininfo", "-id", str(window)], capture_output=True, text=True, check=True).stdout
    field = lambda name: int(re.search(rf"{name}:\s+(-?\d+)", info).group(1))
    return field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height")


def assert_colour(window, colour, name):
    image = screenshot(window)
    share = image.fraction(colour, tolerance=2)
    if share < 0.8:
        path = save_artifact(name, b"P6 %d %d 255\n" % (image.width, image.height) + image.pixels)
        raise AssertionError(f"only {share:.0%} of the window shows {colour}; screenshot in {path}")


def open_window(settings, instance, env=None):
    write_settings(settings, instance)
    return App(f"--instance={instance}", hooks=("page",), assets=PAGE, env=env)


def test_opens_at_the_saved_placement_in_the_themes_colour():
    settings = {"theme": "dark", "themeName": "moos",
                "window": {"left": 100, "top": 80, "width": 900, "height": 600, "maximized": False}}
    with open_window(settings, "placed") as app:
        app.wait_for_line(r"Page: theme dark moos$")
        window = app.window_id()
        assert geometry(window) == (100, 80, 900, 600), (geometry(window), app.log_text())
        assert_colour(window, DARK_MOOS, "window-dark-moos.ppm")


def test_a_placement_off_every_monitor_is_centred_at_its_size():
    settings = {"theme": "light", "themeName": "unknown",
                "window": {"left": 5000, "top": 80, "width": 900, "height": 600, "maximized": True}}
    with open_window(settings, "gone") as app:
        app.wait_for_line(r"Page: theme light blatt$")
        x, y, width, height = geometry(app.window_id())
        assert (width, height) == (900, 600), (width, height)
        assert abs(x - (SCREEN[0] - width) // 2) <= 1 and abs(y - (SCREEN[1] - height) // 2) <= 1, (x, y)


def test_the_system_dark_preference_comes_from_the_desktop_settings():
    # Our own copy of the desktop's interface schema, ahead of any installed one, with the
    # preference kept in the key file of the private home.
    schemas = tempfile.mkdtemp(dir=WORK)
    with open(os.path.join(schemas, "org.gnome.desktop.interface.gschema.xml"), "w") as out:
        out.write('<schemalist><enum id="org.gnome.desktop.GDesktopColorScheme">'
                  '<value nick="default" value="0"/><value nick="prefer-dark" value="1"/>'
                  '<value nick="prefer-light" value="2"/></enum>'
                  '<schema id="org.gnome.desktop.interface" path="/org/gnome/desktop/interface/">'
                  '<key name="color-scheme" enum="org.gnome.desktop.GDesktopColorScheme">'
                  '<default>\'default\'</default></key></schema></schemalist>')
    subprocess.run(["glib-compile-schemas", schemas], check=True)
    keyfile = os.path.join(os.environ["XDG_CONFIG_HOME"], "glib-2.0", "settings", "keyfile")
    os.makedirs(os.path.dirname(keyfile), exist_ok=True)
    with open(keyfile, "w") as out:
        out.write("[org/gnome/desktop/interface]\ncolor-scheme='prefer-dark'\n")
    env = {"GSETTINGS_SCHEMA_DIR": schemas, "GSETTINGS_BACKEND": "keyfile"}
    with open_window({"theme": "system"}, "dark", env=env) as app:
        app.wait_for_line(r"Page: theme dark blatt$")
        assert_colour(app.window_id(), DARK_BLATT, "window-system-dark.ppm")


def test_a_desktop_without_the_schema_starts_light():
    empty = tempfile.mkdtemp(dir=WORK)
    with open_window({"theme": "system"}, "noschema", env={"XDG_DATA_DIRS": empty}) as app:
        app.wait_for_line(r"Page: theme light blatt$")
        assert_colour(app.window_id(), LIGHT_BLATT, "window-no-schema.ppm")


def test_a_window_without_its_web_view_is_reported_and_ends_with_101():
    for args, key in (((), "Return"), (("--background",), "Escape")):
        app = App(*args, "--instance=broken", hooks=("fail-web-view",))
        app.start()
        try:
            app.wait_for_line(r"^\[ERROR\] The window could not get its web view \(Other\): "
                              r"the test hooks refuse the web view$")
            dialog = find_window("Tessaravine", pid=app.process.pid, log=app.log_text)
            text = subprocess.run(["xdotool", "getwindowname", dialog], capture_output=True, text=True).stdout
            assert text.strip() == "Tessaravine", text
            assert app.process.poll() is None, "the program ended before the message was dismissed"
            press_keys(dialog, key)
            assert app.wait_exit() == 101, app.log_text()
        finally:
            app.stop()


run_tests(globals())
