"""The page interface as the page's own scripts see it, driven through WebDriver."""

from tvtest import run_tests
from webdriver import Session

session = None


def test_webdriver_drives_the_page_on_the_asset_origin():
    global session
    session = Session()
    assert session.url() == "tessaravine://localhost/index.html"
    assert session.execute("return typeof window.__tvIpc.invoke") == "function"


def test_the_page_cannot_reach_the_hosts_handler_or_replace_the_interface():
    found = session.execute("""
        const before = window.__tvIpc;
        try { window.__tvIpc = null; } catch (error) {}
        return [typeof window.webkit, window.__tvIpc === before, Object.isFrozen(window.__tvIpc)];
    """)
    assert found == ["undefined", True, True], found


def test_a_command_rejects_with_the_hosts_error():
    answer = session.execute_async("""
        const done = arguments[arguments.length - 1];
        window.__tvIpc.invoke('editor_message', { note: 'no message' })
            .then(() => done('resolved'), (error) => done(error.message));
    """)
    assert answer == "Parameter message is required.", answer
    session.close()


run_tests(globals())
