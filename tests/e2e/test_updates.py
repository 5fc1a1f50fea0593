"""Updates of the real program, installed in a folder of its own, against a loopback HTTPS server
with a CA and a signing key made here: in the mode automatic it downloads and keeps an update;
at the next start it installs it and the new program runs in its place."""

import base64
import json
import os
import shutil
import subprocess
import re
import tarfile
import time

from tvtest import APP, WORK, App, ControlConnection, control_socket_path, run_tests, write_settings

HERE = os.path.dirname(os.path.abspath(__file__))
SERVER = os.path.join(HERE, "..", "..", "app", "testing", "https_test_server.py")
NOTES = "Fixes <script>alert('x')</script> & more"


def run(*command):
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)


def make_ca(folder):
    """A CA and a certificate for 127.0.0.1 that it signed."""
    os.makedirs(folder)
    path = lambda name: os.path.join(folder, name)  # noqa: E731
    run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=Update Test CA",
        "-keyout", path("ca.key"), "-out", path("ca.pem"))
    with open(path("ext.cnf"), "w") as out:
        out.write("basicConstraints=CA:FALSE\nsubjectAltName=IP:127.0.0.1\n")
    run("openssl", "req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-keyout", path("server.key"),
        "-out", path("server.csr"))
    run("openssl", "x509", "-req", "-in", path("server.csr"), "-CA", path("ca.pem"), "-CAkey", path("ca.key"),
        "-CAcreateserial", "-days", "2", "-extfile", path("ext.cnf"), "-out", path("server.pem"))
    return path("ca.pem"), path("server.pem"), path("server.key")


def start_server(cert, key, routes, log):
    with open(routes, "w") as out:
        json.dump({}, out)
    server = subprocess.Popen(["/usr/bin/python3", SERVER, cert, key, routes, log], stdout=subprocess.PIPE, text=True)
    words = server.stdout.readline().split()
    assert words[:1] == ["PORTS"], words
    return server, int(words[1])


def install_copy(folder):
    """The program in a folder of its own, as packaging installs it."""
    os.makedirs(folder)
    shutil.copy2(APP, os.path.join(folder, "tessaravine"))
    open(os.path.join(folder, ".tessaravine-install"), "w").close()


def test_an_automatic_update_is_downloaded_then_installed_at_the_next_start():
    ca, cert, key = make_ca(os.path.join(WORK, "ca"))
    files = os.path.join(WORK, "files")
    os.makedirs(files)
    routes, requests = os.path.join(files, "routes.json"), os.path.join(files, "requests.log")
    server, port = start_server(cert, key, routes, requests)
    try:
        # The release: a new tree with the same program and a file that only it has.
        tree = os.path.join(files, "tessaravine-1.0.2")
        install_copy(tree)
        with open(os.path.join(tree, "new-tree.txt"), "w") as out:
            out.write("1.0.2\n")
        package = os.path.join(files, "pkg.tar.gz")
        with tarfile.open(package, "w:gz", compresslevel=1) as archive:
            archive.add(tree, arcname="tessaravine-1.0.2")
        run("minisign", "-G", "-W", "-p", os.path.join(files, "key.pub"), "-s", os.path.join(files, "key.sec"))
        run("minisign", "-S", "-s", os.path.join(files, "key.sec"), "-m", package, "-t", "timestamp:1\tversion:1.0.2")
        with open(package + ".minisig", "rb") as sig, open(os.path.join(files, "key.pub"), "rb") as pub:
            signature, pubkey = base64.b64encode(sig.read()).decode(), base64.b64encode(pub.read()).decode()
        manifest = {"version": "1.0.2", "notes": NOTES, "pub_date": "2026-12-01T00:00:00Z",
                    "platforms": {"linux-x86_64": {"url": f"https://127.0.0.1:{port}/pkg.tar.gz",
                                                   "signature": signature}}}
        with open(os.path.join(files, "latest.json"), "w") as out:
            json.dump(manifest, out)
        with open(routes, "w") as out:
            json.dump({"/2DBCFFBFB5997789/latest.json": {"file": os.path.join(files, "latest.json")},
                       "/pkg.tar.gz": {"file": package}}, out)
        seam = os.path.join(files, "updater.json")
        with open(seam, "w") as out:
            json.dump({"endpoint": f"https://127.0.0.1:{port}/2DBCFFBFB5997789/latest.json", "pubkey": pubkey,
                       "caFile": ca}, out)

        install = os.path.join(WORK, "opt", "tessaravine")
        install_copy(install)
        # A named instance: the new program must get the old one's arguments to find its data.
        write_settings({"updateMode": "automatic"}, instance="blue")
        update_dir = os.path.join(os.environ["XDG_CONFIG_HOME"], "Tessaravine-blue", "update")
        env = {"TESSARAVINE_TEST_UPDATER": seam}

        first = App("--instance=blue", env=env)
        first.args[0] = os.path.join(install, "tessaravine")
        with first:
            first.wait_for_line(r"^\[INFO\] Update 1\.0\.2 is downloaded and verified\.$", timeout=120)
            first.wait_for_line(r'^\[INFO\] Update state: .*"state":"ready"')
            states = [re.match(r"^\[INFO\] Update state: (.*)$", line) for line in first.lines]
            ready = [json.loads(m.group(1)) for m in states if m]
            assert ready and ready[-1]["state"] == "ready", first.log_text()
            assert ready[-1]["notes"] == NOTES, ready[-1]
            assert ready[-1]["canInstall"] is True, ready[-1]
            assert sorted(os.listdir(update_dir)) == ["pending.bin", "pending.json"], os.listdir(update_dir)
        with open(package, "rb") as sent, open(os.path.join(update_dir, "pending.bin"), "rb") as kept:
            assert sent.read() == kept.read()
        assert not os.path.exists(os.path.join(install, "new-tree.txt"))

        second = App("--instance=blue", env=env)
        second.args[0] = os.path.join(install, "tessaravine")
        with second:
            second.wait_for_line(r"^\[INFO\] Installing the downloaded update 1\.0\.2 at start\.$", timeout=60)
            # The same process now runs the new program, which claims the control channel again.
            deadline = time.monotonic() + 30
            while True:
                try:
                    with ControlConnection(control_socket_path("blue"), timeout=5) as control:
                        reply = control.call({"id": 1, "method": "ping", "params": {}})
                    break
                except OSError:
                    assert time.monotonic() < deadline, second.log_text()
                    time.sleep(0.2)
            assert "result" in reply, reply
            assert second.process.poll() is None
            with open(os.path.join(install, "new-tree.txt")) as marker:
                assert marker.read() == "1.0.2\n"
            assert os.listdir(update_dir) == [], os.listdir(update_dir)
            deadline = time.monotonic() + 30
            while os.listdir(os.path.dirname(install)) != ["tessaravine"]:
                assert time.monotonic() < deadline, os.listdir(os.path.dirname(install))
                time.sleep(0.2)
    finally:
        server.terminate()
        server.wait()


run_tests(globals())
