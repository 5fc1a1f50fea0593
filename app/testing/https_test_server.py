#!/usr/bin/env python3
"""A loopback HTTPS server for the updater's tests.

Usage: https_test_server.py CERT KEY ROUTES LOG
Prints "PORTS <https> <http>" once both listen. ROUTES is a JSON file read at every request:
{path: {"status": n, "file": path | "body": text, "redirect": url, "no_length": bool,
        "drip_seconds": s, "chunks": n, "length": n}}. Every request is logged to LOG as one JSON
line {"path", "accept"}. The plain-http port serves the same routes (a redirect target that
the client must refuse).
"""
import http.server
import json
import ssl
import sys
import threading
import time

CERT, KEY, ROUTES, LOG = sys.argv[1:5]
log_lock = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        with log_lock, open(LOG, "a") as log:
            log.write(json.dumps({"path": self.path, "accept": self.headers.get("Accept")}) + "\n")
        with open(ROUTES) as f:
            routes = json.load(f)
        route = routes.get(self.path)
        if route is None:
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if "redirect" in route:
            self.send_response(route.get("status", 302))
            self.send_header("Location", route["redirect"])
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if "file" in route:
            with open(route["file"], "rb") as f:
                body = f.read()
        else:
            body = route.get("body", "").encode()
        self.send_response(route.get("status", 200))
        if route.get("no_length"):
            self.send_header("Connection", "close")
        else:
            self.send_header("Content-Length", str(route.get("length", len(body))))
        self.end_headers()
        chunks = max(1, int(route.get("chunks", 1)))
        pause = float(route.get("drip_seconds", 0)) / chunks
        size = max(1, -(-len(body) // chunks))
        try:
            for start in range(0, len(body), size):
                self.wfile.write(body[start:start + size])
                self.wfile.flush()
                if pause:
                    time.sleep(pause)
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            pass
        if route.get("no_length"):
            self.close_connection = True


def serve(server):
    server.serve_forever()


secure = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(CERT, KEY)
secure.socket = context.wrap_socket(secure.socket, server_side=True)
plain = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
threading.Thread(target=serve, args=(plain,), daemon=True).start()
print("PORTS", secure.server_address[1], plain.server_address[1], flush=True)
serve(secure)
