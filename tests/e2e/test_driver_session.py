"""The test library's WebDriver session: a start that fails stops the driver it started, so no
driver outlives a test that could not begin."""

from tvtest import run_tests
from webdriver import Session, WebDriverError


class WatchedSession(Session):
    """A session that hands over the driver process it started."""
    drivers = []

    def _wait_for_driver(self):
        WatchedSession.drivers.append(self.driver)
        super()._wait_for_driver()


def test_a_start_without_a_program_leaves_no_driver_running():
    try:
        WatchedSession(binary="/nonexistent/tessaravine", timeout=20)
    except WebDriverError as error:
        assert "session not created" in str(error), error
    else:
        raise AssertionError("a session started without a program")
    [driver] = WatchedSession.drivers
    assert driver.poll() is not None, "the driver still runs after the failed start"


if __name__ == "__main__":
    run_tests(globals())
