"""The built page as the real program serves it from its embedded table, under the page's content
security policy, driven through WebDriver."""

import base64
import hashlib
import os
import re

from tvtest import run_tests
from webdriver import Session

# The page's build output: what the program embedded when it was built.
DIST = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "web", "dist"))

POLICY = ("default-src 'self' ipc: http://ipc.localhost; "
          "img-src 'self' tessaravinefile: https://tessaravinefile.localhost https: data: blob:; "
          "media-src 'self' tessaravinefile: https://tessaravinefile.localhost; "
          "style-src 'self' 'unsafe-inline'; "
          "font-src 'self' data:; "
          "script-src 'self'{hashes}; "
          "connect-src ipc: http://ipc.localhost")

# Collects the policy violations that the page reports from now on.
WATCH_VIOLATIONS = """
    window.__violations = [];
    document.addEventListener('securitypolicyviolation', (e) => window.__violations.push(
        {directive: e.violatedDirective, blocked: e.blockedURI, policy: e.originalPolicy}));
"""

session = None


def dist_files():
    files = {}
    for root, _, names in os.walk(DIST):
        for name in names:
            path = os.path.join(root, name)
            with open(path, "rb") as f:
                files["/" + os.path.relpath(path, DIST).replace(os.sep, "/")] = f.read()
    return files


def expected_policy():
    """The policy with the hash of every script of the table, in the table's key order."""
    scripts = sorted((key.encode(), body) for key, body in dist_files().items() if key.endswith(".js"))
    hashes = "".join(" 'sha256-%s'" % base64.b64encode(hashlib.sha256(body).digest()).decode()
                     for _, body in scripts)
    return POLICY.format(hashes=hashes)


def violations():
    return session.execute("return window.__violations;")


def test_the_built_page_runs_its_module_script():
    global session
    session = Session()
    assert session.url() == "tessaravine://localhost/index.html", session.url()
    assert session.title() == "Tessaravine Editor", session.title()
    with open(os.path.join(DIST, "index.html"), encoding="utf-8") as f:
        main_script = re.search(r'<script type="module" crossorigin src="([^"]+)"', f.read()).group(1)
    assert session.execute("return document.querySelector('script[type=module]').getAttribute('src');") == main_script
    # The module script built the page and connected to the host.
    built = session.execute("""
        const deadline = Date.now() + 10000;
        return new Promise((done) => (function poll() {
            const built = document.getElementById('app')?.classList.contains('tv-app');
            if (built || Date.now() > deadline) done(built); else setTimeout(poll, 20);
        })());
    """)
    assert built, "the page did not build its shell"
    session.log.wait_for_line("The page connected.")
    session.execute(WATCH_VIOLATIONS)


def test_an_inline_script_without_a_hash_is_blocked():
    ran = session.execute_async("""
        const done = arguments[arguments.length - 1];
        const script = document.createElement('script');
        script.textContent = 'window.__inlineRan = true;';
        document.head.append(script);
        setTimeout(() => done(window.__inlineRan === true), 300);
    """)
    assert ran is False
    found = [v for v in violations() if v["directive"].startswith("script-src")]
    assert found and found[0]["blocked"] == "inline", violations()
    # The policy came with the page, with the hash of every script of the table.
    assert found[0]["policy"] == expected_policy(), found[0]["policy"]


def test_inline_styles_apply():
    colours = session.execute("""
        const style = document.createElement('style');
        style.textContent = '#app { outline: 3px solid rgb(1, 2, 3); }';
        document.head.append(style);
        const status = document.getElementById('app');
        status.setAttribute('style', 'text-decoration-color: rgb(4, 5, 6)');
        const computed = getComputedStyle(status);
        return [computed.outlineColor, computed.textDecorationColor];
    """)
    assert colours == ["rgb(1, 2, 3)", "rgb(4, 5, 6)"], colours
    assert not [v for v in violations() if v["directive"].startswith("style-src")], violations()


def test_a_fetch_to_another_origin_or_its_own_is_blocked():
    # Loopback only: the policy stops the request before it leaves the page.
    outcomes = session.execute_async("""
        const done = arguments[arguments.length - 1];
        const attempt = (url) => fetch(url).then((r) => 'loaded ' + r.status, (e) => 'refused ' + e.name);
        Promise.all([attempt('http://127.0.0.1:9/elsewhere'), attempt('/index.html')]).then(done);
    """)
    assert outcomes == ["refused TypeError", "refused TypeError"], outcomes
    blocked = sorted(v["blocked"] for v in violations() if v["directive"] == "connect-src")
    assert blocked == ["http://127.0.0.1:9/elsewhere", "tessaravine://localhost/index.html"], violations()


def test_a_query_or_an_escape_in_the_path_reaches_the_same_file():
    stylesheet = next(key for key in dist_files() if key.endswith(".css"))
    escaped = stylesheet.replace("-", "%2D", 1)
    rules = session.execute_async("""
        const done = arguments[arguments.length - 1];
        const load = (href) => new Promise((resolve) => {
            const link = document.createElement('link');
            link.rel = 'stylesheet';
            link.href = href;
            link.onload = () => resolve(link.sheet.cssRules.length);
            link.onerror = () => resolve('error');
            document.head.append(link);
        });
        Promise.all(Array.from(arguments).slice(0, -1).map(load)).then(done);
    """, "." + stylesheet, "." + stylesheet + "?v=2#top", "." + escaped)
    assert rules[0] != "error" and rules[0] > 0, rules
    assert rules == [rules[0]] * 3, rules


def test_the_program_ends_with_the_session():
    session.close()


run_tests(globals())
