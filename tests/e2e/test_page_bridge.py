"""The real page's bridge to the real host: the connect, the host's information in the page's UI
state, and a shell call answered by the host, driven through WebDriver."""

from tvtest import run_tests
from webdriver import Session

# The page installs its debug global `window.tessaravine` once a host message names an instance.
INSTANCE = "page-bridge"

# How long the page may take to hear the host after it said ready.
HOST_WAIT = 10.0

session = None

WAIT_FOR_DEBUG_GLOBAL = """
    const done = arguments[arguments.length - 1];
    const deadline = Date.now() + arguments[0];
    (function poll() {
        if (window.tessaravine) done(true);
        else if (Date.now() > deadline) done(false);
        else setTimeout(poll, 20);
    })();
"""


def test_the_page_connects_through_its_bridge():
    global session
    session = Session(f"--instance={INSTANCE}")
    built = session.execute_async("""
        const done = arguments[arguments.length - 1];
        const deadline = Date.now() + 10000;
        (function poll() {
            const built = document.getElementById('app')?.classList.contains('tv-app');
            if (built || Date.now() > deadline) done(built); else setTimeout(poll, 20);
        })();
    """)
    assert built, "the page did not build its shell"
    session.log.wait_for_line("The page connected.")


def test_the_page_holds_the_hosts_information():
    heard = session.execute_async(WAIT_FOR_DEBUG_GLOBAL, int(HOST_WAIT * 1000))
    assert heard, "the page got no host message naming its instance"
    host = session.execute("return window.tessaravine.ui.host;")
    assert host["platform"] == "linux" and host["instance"] == INSTANCE, host
    assert session.execute("return document.documentElement.dataset.platform;") == "linux"


def test_a_shell_call_after_the_host_message_is_answered_by_the_host():
    answer = session.execute_async("""
        const done = arguments[arguments.length - 1];
        window.tessaravine.shellCall('noSuchMethod', {})
            .then((result) => done({result}), (error) => done({code: error.code, message: error.message}));
    """)
    assert answer == {"code": "shell", "message": "The GTK shell does not take noSuchMethod."}, answer


def test_the_program_ends_with_the_session():
    session.close()


run_tests(globals())
