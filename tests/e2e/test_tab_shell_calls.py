"""The tab strip's own shell calls with the real program: the tab menu's "Show in folder" reaches
the desktop file manager's D-Bus interface (org.freedesktop.FileManager1 on a session bus of the
test's own, owned by a stand-in that writes down each call), a tab closed with its close button
comes back through the tab menu's "Reopen closed tab", the licence notices come from beside the
program, HTML of only white space on the clipboard comes back as none beside its text, and closing
the last tab quits with status zero.

The page is driven through WebDriver: a right-button press opens the tab menu and clicks reach the
page's own controls, which make the calls."""

import atexit
import os
import select
import stat
import subprocess

from tvtest import APP, BUILD_DIR, START_TIMEOUT, WORK, run_tests, wait_until
from webdriver import ELEMENT_KEY, Session

INSTANCE = "tab-calls"
FILE_MANAGER = os.path.join(BUILD_DIR, "tests", "e2e", "tessaravine_file_manager")
X_HELPER = os.path.join(BUILD_DIR, "tests", "e2e", "tessaravine_x_helper")

# The program run by a script that keeps its exit status, since WebKitWebDriver starts it.
STATUS = os.path.join(WORK, "exit-status")
WRAPPER = os.path.join(WORK, "run-and-keep-status.sh")

WAIT_FOR_TABS = """
    const done = arguments[arguments.length - 1];
    const want = arguments[0];
    const deadline = Date.now() + 10000;
    (function poll() {
        const debug = window.tessaravine;
        const tabs = debug ? debug.ui.tabs.list().map((tab) => tab.path) : [];
        if (JSON.stringify(tabs) === JSON.stringify(want)) done(tabs);
        else if (Date.now() > deadline) done(tabs);
        else setTimeout(poll, 20);
    })();
"""

MENU_ITEM = """
    const items = [...document.querySelectorAll('.tv-menu .tv-menu-item')];
    return items.find((item) => item.querySelector('.tv-menu-label')?.textContent === arguments[0]) ?? null;
"""

TAB_OF_PATH = """
    const tab = window.tessaravine.ui.tabs.list().find((tab) => tab.path === arguments[0]);
    return tab ? tab.tabId : null;
"""

session = None
paths = []


def start_session_bus():
    """A session bus of this test's own; the program and the file manager find it in the environment."""
    bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"], stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL, text=True)
    os.environ["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().strip()
    return bus


def start_file_manager():
    manager = subprocess.Popen([FILE_MANAGER], stdout=subprocess.PIPE, text=True)
    assert next_line(manager) == "ready"
    return manager


def stop(*processes):
    """The file manager first, so that it leaves the bus before the bus goes."""
    for process in processes:
        process.terminate()
        process.wait(10)


def next_line(process, timeout=START_TIMEOUT):
    ready, _, _ = select.select([process.stdout], [], [], timeout)
    assert ready, f"nothing from {process.args[0]} within {timeout} s"
    return process.stdout.readline().rstrip("\n")


def tab_element(path):
    tab_id = session.execute(TAB_OF_PATH, path)
    assert tab_id, f"no tab of {path}"
    return session.find(f'.tv-tab[data-tab="{tab_id}"]')


def open_tab_menu(path):
    """A right-button press on the tab, as the user makes it."""
    element = tab_element(path)
    session._session("POST", "/actions", {"actions": [{
        "type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"},
        "actions": [{"type": "pointerMove", "origin": {ELEMENT_KEY: element}, "x": 0, "y": 0},
                    {"type": "pointerDown", "button": 2}, {"type": "pointerUp", "button": 2}]}]})
    session._session("DELETE", "/actions")


def click_menu_item(label):
    item = wait_until(lambda: session.execute(MENU_ITEM, label), f"no menu item {label!r}")
    session.click(item[ELEMENT_KEY])


def click_close_button(path):
    tab_id = session.execute(TAB_OF_PATH, path)
    session.click(session.find(f'.tv-tab[data-tab="{tab_id}"] .tv-close'))


def tabs_become(want):
    got = session.execute_async(WAIT_FOR_TABS, want)
    assert got == want, got


bus = start_session_bus()
file_manager = start_file_manager()
atexit.register(stop, file_manager, bus)


def test_the_window_opens_with_two_tabs():
    global session
    with open(WRAPPER, "w", encoding="utf-8") as script:
        script.write(f'#!/bin/sh\n"{APP}" "$@"\necho $? > "{STATUS}"\n')
    os.chmod(WRAPPER, os.stat(WRAPPER).st_mode | stat.S_IXUSR)
    for name in ("a b.md", "c.md"):
        path = os.path.join(WORK, name)
        with open(path, "w", encoding="utf-8") as out:
            out.write(f"# {name}\n")
        paths.append(path)
    session = Session(f"--instance={INSTANCE}", *paths, hooks=("page",), binary=WRAPPER)
    tabs_become(paths)


def test_show_in_folder_asks_the_desktops_file_manager_for_the_file():
    open_tab_menu(paths[0])
    click_menu_item("Show in folder")
    assert next_line(file_manager) == "ShowItems file://" + paths[0].replace(" ", "%20")


def test_a_tab_closed_from_its_strip_comes_back_from_the_tab_menu():
    click_close_button(paths[1])
    tabs_become(paths[:1])
    open_tab_menu(paths[0])
    click_menu_item("Reopen closed tab")
    tabs_become(paths)
    assert session.execute("return window.tessaravine.ui.tabs.activeTabId;") == session.execute(TAB_OF_PATH, paths[1])


def test_the_licence_notices_are_read_from_beside_the_program():
    answer = session.execute_async("""
        const done = arguments[arguments.length - 1];
        window.tessaravine.shellCall('readNotices', {}).then((result) => done(result.text.split('\\n')[0]),
                                                            (error) => done(error.message));
    """)
    assert answer == "# Third-party notices", answer


def test_clipboard_read_keeps_the_text_beside_html_of_only_white_space():
    helper = subprocess.Popen([X_HELPER, "copy", "kept", " \n\t "], stdout=subprocess.PIPE, text=True)
    try:
        assert helper.stdout.readline().strip() == "copied"
        answer = session.execute_async("""
            const done = arguments[arguments.length - 1];
            window.tessaravine.shellCall('clipboardRead', {}).then(done, (error) => done(error.message));
        """)
        assert answer == {"text": "kept", "html": None}, answer
    finally:
        helper.terminate()
        helper.wait(10)


def test_closing_the_last_tab_quits():
    click_close_button(paths[1])
    tabs_become(paths[:1])
    try:
        click_close_button(paths[0])
    except AssertionError:
        pass  # the program may be gone before WebDriver answers the click
    wait_until(lambda: os.path.exists(STATUS) and open(STATUS, encoding="utf-8").read().strip(),
               "the program did not end")
    with open(STATUS, encoding="utf-8") as status:
        assert status.read().strip() == "0", session.log.text()
    session.close()


run_tests(globals())
