"""Spell checking on the host with the system's checker: the program, started in a German
environment with no languages stored, checks a page's text in German (a recording page on the
test-assets seam), and Enchant works in the program's own folder, never in the user's."""

import json
import os

from tvtest import FIXTURES, App, run_tests

PAGE = os.path.join(FIXTURES, "spell")


def german_app():
    app = App(hooks=("page",), assets=PAGE, env={"LANG": "de_DE.UTF-8"})
    for name in ("LANGUAGE", "LC_ALL", "LC_MESSAGES"):
        app.env.pop(name, None)
    return app


def test_a_german_system_gets_german_spell_checking():
    with german_app() as app:
        app.wait_for_line(r'Page: spell languages \["de-DE"\]$')
        found = app.wait_for_line(r"Page: spell result (.*)$")
        answer = json.loads(found.group(1))
        # The emoji is two UTF-16 code units and the space one: "Tesst" starts at 3.
        assert answer == {"type": "spellResult", "reqId": "r1",
                          "results": [{"id": "c1", "errors": [{"start": 3, "length": 5}]}]}, answer
        app.stop()
        assert app.process.returncode == 0, app.log_text()

    home = os.environ["HOME"]
    assert not os.path.exists(os.path.join(home, ".config", "enchant")), os.listdir(os.path.join(home, ".config"))
    own = os.path.join(os.environ["XDG_CACHE_HOME"], "org.tessaravine.Tessaravine", "enchant")
    assert os.path.exists(os.path.join(own, "de_DE.dic")), os.listdir(own) if os.path.isdir(own) else own


run_tests(globals())
