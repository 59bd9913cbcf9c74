#!/usr/bin/python3
"""The stand-in service: a small HTTPS server that plays the service for tests and demos.

It answers every Host name it is asked for, so that a test can tell from its request log
whether a navigation the client should have refused ever left the client. Pages come
from a built-in set (a sign-in page on the service's hosts) and from files a test puts
under STATE/pages/<host>/<path>; from STATE/routes.json redirects, content types for pages
whose name says none ("types"), and answers held back for a number of seconds ("delays"), each
by host and path. Both are read on every request, so a running test can add pages and routes.
On the service's hosts, /endless is a download that never ends and /huge one that declares a
terabyte.
"""

import argparse
import html
import json
import mimetypes
import os
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import urlsplit

LOGIN_PAGE = """<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Sign in · Quillory</title>
<style>
  body {{ margin: 0; font-family: system-ui, sans-serif; background: linear-gradient(160deg, #fde2e4, #fff5f6);
         color: #3a2230; min-height: 100vh; display: flex; align-items: center; justify-content: center; }}
  main {{ background: #fff; border-radius: 18px; box-shadow: 0 10px 40px rgba(160, 40, 80, .15);
          padding: 36px 40px; width: 340px; }}
  h1 {{ margin: 0 0 4px; font-size: 28px; color: #c2185b; }}
  p.tag {{ margin: 0 0 24px; color: #7a5566; }}
  label {{ display: block; font-size: 13px; margin: 12px 0 4px; }}
  input {{ width: 100%; box-sizing: border-box; padding: 10px 12px; border: 1px solid #e6c3cf;
           border-radius: 10px; font-size: 15px; }}
  button {{ margin-top: 20px; width: 100%; padding: 11px; border: 0; border-radius: 10px;
            background: linear-gradient(90deg, #ff7f6e, #c2185b); color: #fff; font-size: 16px; }}
  nav {{ margin-top: 22px; font-size: 12px; line-height: 1.7; }}
  nav a {{ color: #a0295f; }}
  nav span {{ color: #7a5566; }}
</style>
</head>
<body>
<main>
  <h1>Quillory</h1>
  <p class="tag">Meet people worth talking to.</p>
  <form method="post" action="/session">
    <label for="email">Email</label>
    <input id="email" name="email" type="email" autocomplete="username" placeholder="you@example.com">
    <label for="password">Password</label>
    <input id="password" name="password" type="password" autocomplete="current-password">
    <button id="sign-in" type="submit">Sign in</button>
  </form>
  <nav id="links">
    <span>Stays in the app:</span>
    <a id="apex" href="https://{apex}/about">About Quillory</a> ·
    <a id="www-help" href="https://{www}/help">Help</a><br>
    <span>Refused by the app (nothing happens):</span>
    <a id="plain-http" href="http://{www}/login">http</a> ·
    <a id="other-port" href="https://{www}:8443/login">port 8443</a> ·
    <a id="trailing-dot" href="https://{www}./login">trailing dot</a> ·
    <a id="subdomain" href="https://sub.{apex}/">sub-domain</a> ·
    <a id="foreign" href="https://example.test/">example.test</a> ·
    <a id="ip" href="https://127.0.0.1/">127.0.0.1</a> ·
    <a id="redirect-away" href="/go-away">redirect away</a>
  </nav>
</main>
</body>
</html>
"""

PLAIN_PAGE = """<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>{title}</title></head>
<body><h1 id="heading">{title}</h1><p id="where">{host}{path}</p>
<p><a id="back" href="https://{www}/login">Back to sign-in</a></p></body></html>
"""


class Service:
    def __init__(self, state, domain):
        self.state = state
        self.www = "www." + domain
        self.apex = domain
        self.log_path = os.path.join(state, "requests.jsonl")
        self.log_lock = threading.Lock()

    def log(self, entry):
        line = json.dumps(entry, sort_keys=True)
        with self.log_lock, open(self.log_path, "a", encoding="utf-8") as f:
            f.write(line + "\n")

    def redirects(self):
        return self.routes("redirects")

    def routes(self, kind):
        try:
            with open(os.path.join(self.state, "routes.json"), encoding="utf-8") as f:
                return json.load(f).get(kind, {})
        except FileNotFoundError:
            return {}
        except (OSError, ValueError) as e:
            print(f"standin: routes.json unreadable: {e}", file=sys.stderr)
            return {}

    def page_file(self, host, path):
        rel = path.lstrip("/") or "index.html"
        base = os.path.realpath(os.path.join(self.state, "pages", host))
        full = os.path.realpath(os.path.join(base, rel))
        # Never serve outside the host's own page folder.
        if not full.startswith(base + os.sep) or not os.path.isfile(full):
            return None
        return full

    def respond(self, host, path):
        """Returns (status, headers, body) for a GET/HEAD/POST."""
        target = self.redirects().get(host + path)
        if target:
            return 302, {"Location": target}, b""
        found = self.page_file(host, path)
        if found:
            ctype = self.routes("types").get(host + path) or mimetypes.guess_type(found)[0] or "application/octet-stream"
            with open(found, "rb") as f:
                return 200, {"Content-Type": ctype}, f.read()
        if host in (self.www, self.apex):
            if path == "/login":
                body = LOGIN_PAGE.format(www=self.www, apex=self.apex)
                return 200, {"Content-Type": "text/html; charset=utf-8"}, body.encode()
            if path == "/go-away":
                return 302, {"Location": "https://example.test/landing"}, b""
            if path == "/session":
                return 303, {"Location": f"https://{self.www}/home"}, b""
            if path == "/favicon.ico":
                return 404, {"Content-Type": "text/plain"}, b"not found\n"
            title = "Quillory"
        else:
            title = "Foreign site"
        body = PLAIN_PAGE.format(title=html.escape(title), host=html.escape(host),
                                 path=html.escape(path), www=self.www)
        return 200, {"Content-Type": "text/html; charset=utf-8"}, body.encode()


def make_handler(service):
    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"
        server_version = "standin/1"

        def log_message(self, fmt, *args):  # the JSON log replaces the default one
            pass

        def handle_any(self, send_body):
            host = (self.headers.get("Host") or "").lower()
            if host.startswith("["):
                host = host[: host.find("]") + 1]
            elif ":" in host:
                host = host.rsplit(":", 1)[0]
            path = urlsplit(self.path).path or "/"
            length = int(self.headers.get("Content-Length") or 0)
            body = self.rfile.read(length) if length > 0 else b""
            service.log({
                "time": time.time(),
                "method": self.command,
                "host": host,
                "path": path,
                "target": self.path,
                "headers": {k: v for k, v in self.headers.items()},
                "body_bytes": len(body),
            })
            time.sleep(float(service.routes("delays").get(host + path, 0)))
            if host in (service.www, service.apex) and path in ("/endless", "/huge"):
                self.send_download(path)
                return
            status, headers, content = service.respond(host, path)
            self.send_response(status)
            for k, v in headers.items():
                self.send_header(k, v)
            self.send_header("Content-Length", str(len(content)))
            self.send_header("Cache-Control", "no-store")
            self.end_headers()
            if send_body:
                self.wfile.write(content)

        def send_download(self, path):
            """An attachment that never ends (/endless), or one that declares a terabyte and
            sends a mebibyte (/huge); either is written until the client goes."""
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Disposition", f'attachment; filename="{path[1:]}.bin"')
            self.send_header("Cache-Control", "no-store")
            self.send_header("Connection", "close")
            if path == "/huge":
                self.send_header("Content-Length", str(1 << 40))
            self.end_headers()
            self.close_connection = True
            chunk = b"\0" * (1 << 16)
            try:
                for sent in range(1 << 30):
                    if path == "/huge" and sent == 16:
                        time.sleep(30)  # and then the connection closes short of the declared size
                        return
                    self.wfile.write(chunk)
            except (BrokenPipeError, ConnectionResetError, ssl.SSLError, OSError):
                pass

        def do_GET(self):
            self.handle_any(True)

        def do_POST(self):
            self.handle_any(True)

        def do_HEAD(self):
            self.handle_any(False)

    return Handler


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--state", required=True, help="folder for the log, pages and routes")
    ap.add_argument("--domain", required=True, help="the service's registered domain")
    ap.add_argument("--cert", required=True)
    ap.add_argument("--key", required=True)
    ap.add_argument("--addr", default="127.0.0.1")
    ap.add_argument("--port", type=int, default=443)
    ap.add_argument("--ready-file", help="written once the server listens")
    args = ap.parse_args()

    service = Service(args.state, args.domain)
    server = ThreadingHTTPServer((args.addr, args.port), make_handler(service))
    server.daemon_threads = True
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(args.cert, args.key)
    # The handshake happens on the first read, in the request's own thread, so one slow
    # client cannot hold up the others.
    server.socket = ctx.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
    if args.ready_file:
        with open(args.ready_file, "w") as f:
            f.write(str(os.getpid()))
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
