"""The settings dialog's agent calls on the real host: agentConnect writes the skill file under
the user's home and removes it again, and agentsInfo reports it."""

import os

from tvtest import run_tests
from webdriver import Session

# The page installs its debug global `window.tessaravine` once a host message names an instance.
INSTANCE = "agent-skills"
GOLDEN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "core", "agents", "testdata", "SKILL.md")

session = None

WAIT_FOR_DEBUG_GLOBAL = """
    const done = arguments[arguments.length - 1];
    const deadline = Date.now() + 10000;
    (function poll() {
        if (window.tessaravine) done(true);
        else if (Date.now() > deadline) done(false);
        else setTimeout(poll, 20);
    })();
"""

SHELL_CALL = """
    const done = arguments[arguments.length - 1];
    window.tessaravine.shellCall(arguments[0], arguments[1])
        .then((result) => done({result}), (error) => done({message: error.message}));
"""


def shell_call(method, params):
    return session.execute_async(SHELL_CALL, method, params)


def test_the_page_starts():
    global session
    session = Session(f"--instance={INSTANCE}")
    assert session.execute_async(WAIT_FOR_DEBUG_GLOBAL), "the page got no host message naming its instance"


def test_agent_connect_writes_the_skill_under_home():
    path = os.path.join(os.environ["HOME"], ".claude", "skills", "tessaravine", "SKILL.md")
    answer = shell_call("agentConnect", {"agent": "claude", "remove": False})
    assert answer == {"result": {"ok": True, "path": path}}, answer
    with open(path, encoding="utf-8") as written, open(GOLDEN, encoding="utf-8") as golden:
        assert written.read() == golden.read()

    info = shell_call("agentsInfo", {})["result"]
    claude = info["agents"][0]
    assert (claude["id"], claude["installed"], claude["current"], claude["path"]) == ("claude", True, True, path), claude
    assert info["cli"].endswith("/tvine"), info["cli"]

    answer = shell_call("agentConnect", {"agent": "claude", "remove": True})
    assert answer == {"result": {"ok": True, "path": path}}, answer
    assert not os.path.exists(path)
    assert shell_call("agentConnect", {"agent": "nobody"}) == {"message": "agent must be claude, codex, or opencode."}


def test_the_program_ends_with_the_session():
    session.close()


run_tests(globals())
