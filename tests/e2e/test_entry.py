"""The application entry: the registration options, the end of a failed start, the exit request."""

import os
import signal

from tvtest import App, run_program, run_tests

NOTICE = "Tessaravine: --register and --unregister are for Windows. Linux packages install a .desktop file.\n"


def test_registration_options_print_the_notice_and_end_with_1():
    for args in (["--register", "x.md"], ["a.md", "--unregister"], ["--register", "--unregister"]):
        done = run_program(*args)
        assert done.returncode == 1, (args, done.returncode, done.stderr)
        assert done.stdout == NOTICE, (args, done.stdout)


def test_a_failed_configuration_context_ends_with_101():
    done = run_program(env={"TESSARAVINE_TEST_HOOKS": "fail-context"})
    assert done.returncode == 101, (done.returncode, done.stderr)
    assert "the generated context failed during its creation" in done.stderr, done.stderr


def test_sigint_and_sighup_ask_the_application_to_quit():
    for number, name in ((signal.SIGINT, "SIGINT"), (signal.SIGHUP, "SIGHUP")):
        with App() as app:
            app.wait_for_line(r"^\[INFO\] The page connected\.$")
            app.signal(number)
            assert app.wait_exit() == 0, app.log_text()
            app.wait_for_line(rf"^\[INFO\] Received {name}; asking the application to quit\.$")


def test_the_primary_instance_holds_the_control_socket():
    socket_path = os.path.join(os.environ["TMPDIR"], "tessaravine", "control.sock")
    with App() as app:
        app.wait_for_line(r"^\[INFO\] The page connected\.$")
        assert os.path.exists(socket_path), app.log_text()
        assert not app.has_line("control channel"), app.log_text()


def test_a_control_channel_that_cannot_start_only_warns():
    # A runtime folder that others may read is refused; the window opens without the channel.
    runtime = os.path.join(os.environ["TMPDIR"], "tessaravine")
    os.makedirs(runtime, exist_ok=True)
    os.chmod(runtime, 0o755)
    try:
        with App() as app:
            app.wait_for_line(r"^\[WARN\] Cannot start the control channel: .*tessaravine")
            app.wait_for_line(r"^\[INFO\] The page connected\.$")
    finally:
        os.chmod(runtime, 0o700)


run_tests(globals())
