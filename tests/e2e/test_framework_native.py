"""The framework's native parts with the real program: the menu bar and its accelerators, the
clipboard and message dialogs, and window events. Keys are real X input (xdotool)."""

from tvtest import find_window, press_keys, run_tests
from webdriver import Session

session = None
window = None


def test_the_window_reports_its_size():
    global session, window
    session = Session(hooks=("page",))
    window = find_window("Tessaravine")
    session.log.wait_for_line(r"^\[INFO\] Window: Resized 1100x760$")


def test_a_menu_accelerator_raises_its_menu_event_while_the_page_has_the_focus():
    # A chord that neither the focused editor (ctrl+g finds the next match there) nor the page takes.
    items = [{"id": "test:greet", "label": "Greet", "accelerator": "Ctrl+J"}, {"id": "test:none", "label": "None"}]
    assert session.invoke("test_hook", {"action": "menu", "items": items}) == ("ok", None)
    press_keys(window, "ctrl+j")
    session.log.wait_for_line(r"^\[INFO\] Menu: test:greet$")
    assert not session.log.has_line("Menu: test:none")


def test_a_menu_item_with_an_unusable_accelerator_is_refused():
    items = [{"id": "test:bad", "label": "Bad", "accelerator": "Ctrl+Nope"}]
    answer = session.invoke("test_hook", {"action": "menu", "items": items})
    assert answer == ("error", 'The accelerator "Ctrl+Nope" has an unknown key "Nope".'), answer


def test_the_clipboard_keeps_text():
    text = "Grüße ✓ — line\nnext"
    assert session.invoke("test_hook", {"action": "clipboard", "text": text}) == ("ok", text)


def test_a_message_dialog_answers_the_chosen_button():
    for keys, expected in ((["Return"], 1), (["Escape"], None)):
        session.start_invoke("test_hook", {"action": "dialog", "title": "Question", "text": "Go on?",
                                           "buttons": ["No", "Yes"]})
        press_keys(find_window("Question"), *keys)
        assert session.finish_invoke() == ("ok", expected), keys
    session.close()


run_tests(globals())
