"""`tvine mcp` driven by the official MCP SDK over stdio, as a coding agent drives it, against the
real app."""

import json
import os
import shutil
import subprocess

from tvtest import APP, BUILD_DIR, App, run_tests, write_settings

CONNECTED = r"^\[INFO\] The page connected\.$"
INSTANCE = "agent"
TVINE = os.path.join(BUILD_DIR, "app", "tvine")
HERE = os.path.dirname(os.path.abspath(__file__))
DRIVER = os.path.join(HERE, "mcp_client", "drive.mjs")
PINNED_NODE = os.path.join(HERE, "..", "..", ".tools", "node", "bin", "node")
NODE = PINNED_NODE if os.path.exists(PINNED_NODE) else shutil.which("node")


def agent_env():
    """What an agent's configuration gives tvine: the SDK passes only HOME, LOGNAME, PATH, SHELL,
    TERM and USER by itself."""
    names = ["TMPDIR", "DISPLAY", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME",
             "XDG_RUNTIME_DIR", "HOME", "PATH"]
    env = {name: os.environ[name] for name in names if name in os.environ}
    env["TESSARAVINE_APP_DIR"] = os.path.dirname(os.path.realpath(APP))
    env["TESSARAVINE_INSTANCE"] = INSTANCE
    return env


def drive(calls, env):
    plan = {"command": TVINE, "env": env, "calls": calls}
    done = subprocess.run([NODE, DRIVER, json.dumps(plan)], capture_output=True, text=True, timeout=120,
                          env=dict(os.environ, **(env or {})) if env else None)
    assert done.returncode == 0, (done.returncode, done.stdout, done.stderr)
    return json.loads(done.stdout)


def text_of(result):
    assert [item["type"] for item in result["content"]] == ["text"], result
    return result["content"][0]["text"]


def test_an_agent_lists_the_tools_and_opens_a_file():
    path = os.path.join(os.environ["TMPDIR"], "agent.md")
    with open(path, "w") as out:
        out.write("# Agent\n")
    write_settings({"agentPermissions": {"tabs": False}}, instance=INSTANCE)
    with App(env={"TESSARAVINE_INSTANCE": INSTANCE}) as app:
        app.wait_for_line(CONNECTED)
        report = drive([
            {"name": "open_files", "arguments": {"paths": [path]}},
            {"name": "list_tabs", "arguments": {}},
            {"name": "set_content_width", "arguments": {"width": 10}},
            {"name": "delete_file", "arguments": {}},
        ], agent_env())

    assert report["server"]["name"] == "tessaravine", report
    tools = report["tools"]
    assert len(tools) == 22, [tool["name"] for tool in tools]
    assert [tool["name"] for tool in tools][:3] == ["open_files", "set_view_mode", "new_tab"]
    for tool in tools:
        assert tool["inputSchema"]["additionalProperties"] is False, tool
        assert isinstance(tool["inputSchema"]["required"], list), tool
    update = next(tool for tool in tools if tool["name"] == "update_settings")
    assert len(update["inputSchema"]["properties"]) == 15, update

    opened, listed, width, unknown = report["calls"]
    assert opened["result"]["isError"] is False, opened
    tabs = json.loads(text_of(opened["result"]))["tabs"]
    assert [tab["path"] for tab in tabs] == [path], tabs

    assert listed["result"]["isError"] is True, listed
    assert listed["result"]["structuredContent"]["error"]["code"] == "permissionDenied", listed

    assert width["result"]["isError"] is True, width
    assert "structuredContent" not in width["result"], width
    assert text_of(width["result"]) == "Argument width must be 400 or more, or null for full width.", width

    assert unknown["error"]["code"] == -32602, unknown
    assert "Unknown tool: delete_file" in unknown["error"]["message"], unknown
    assert "tvine mcp: list_tabs: " in report["stderr"], report["stderr"]


def test_with_the_default_environment_the_missing_display_is_a_tool_error():
    report = drive([{"name": "open_files", "arguments": {"paths": ["/nowhere/a.md"]}}], None)
    (opened,) = report["calls"]
    assert opened["result"]["isError"] is True, opened
    assert "without a display" in text_of(opened["result"]), opened


run_tests(globals())
