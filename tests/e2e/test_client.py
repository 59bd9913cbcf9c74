#!/usr/bin/python3
"""The client end to end: the real binary in the real engine against the stand-in service,
inside its namespace, on a virtual display.

Usage (inside with-xvfb and service-run): test_client.py QUILLORY_BINARY STATE_DIR DOMAIN

One run of the client serves every check: the stand-in sends the start page on to a test
page that tries each navigation in turn and reports after each one whether it is still
there; then the window is looked at and closed.
"""
import json
import os
import sqlite3
import stat
import subprocess
import sys
import time
import unittest

import clientlib

BINARY = STATE = DOMAIN = None
WWW = APEX = None

# (name, how, target): navigations the navigation policy must refuse.
REFUSED = [
    ("plain-http", "link", "http://{www}/login?refused=http"),
    ("other-port", "assign", "https://{www}:8443/x"),
    ("trailing-dot", "link", "https://{www}./x"),
    ("sub-domain", "assign", "https://sub.{apex}/x"),
    ("foreign-link", "link", "https://example.test/x"),
    ("foreign-script", "replace", "https://evil.test/x"),
    ("ipv4", "assign", "https://127.0.0.1/x"),
    ("ipv6", "link", "https://[::1]/x"),
    ("name-in-user-info", "assign", "https://{www}@evil.test/x"),
    ("foreign-form", "form", "https://evil.test/x"),
    ("data", "assign", "data:text/html,<p>x</p>"),
    ("about", "assign", "about:blank"),
    ("redirect-away", "link", "/go-away"),
    ("redirect-routed", "assign", "/bounce"),
]

DRIVER = """<!doctype html>
<html><head><meta charset="utf-8"><title>navigation driver</title></head>
<body>
<iframe id="foreign-frame" src="https://example.test/framed"></iframe>
<iframe id="service-frame" src="https://{www}/framed-ok"></iframe>
<script>
const cases = {cases};
const sleep = ms => new Promise(done => setTimeout(done, ms));
function report(name) {{
  return fetch("/report?case=" + encodeURIComponent(name) + "&href=" + encodeURIComponent(location.href),
               {{cache: "no-store"}});
}}
function go(how, target) {{
  if (how === "link") {{
    const a = document.createElement("a");
    a.href = target;
    document.body.appendChild(a);
    a.click();
  }} else if (how === "assign") {{
    location.assign(target);
  }} else if (how === "replace") {{
    location.replace(target);
  }} else if (how === "form") {{
    const f = document.createElement("form");
    f.method = "post";
    f.action = target;
    document.body.appendChild(f);
    f.submit();
  }}
}}
// Whether a frame's document has the frozen prototype the page scripts give every document.
function prototypeOf(id) {{
  try {{
    const w = document.getElementById(id).contentWindow;
    return w.Object.isFrozen(w.Object.prototype) ? "frozen" : "writable";
  }} catch (e) {{
    return "out-of-reach";
  }}
}}
(async () => {{
  document.cookie = "session=kept; max-age=3600; secure; samesite=lax";
  await sleep(500);
  await fetch("/report?case=frame-prototypes&href=-&foreign=" + prototypeOf("foreign-frame") +
              "&service=" + prototypeOf("service-frame"), {{cache: "no-store"}});
  for (const [name, how, target] of cases) {{
    go(how, target);
    await sleep(700);
    await report(name);
  }}
  go("link", "https://{www}/step2.html");
}})();
</script>
</body></html>
"""

STEP2 = """<!doctype html><html><head><meta charset="utf-8"><title>step 2</title></head><body>
<script>setTimeout(() => location.assign("https://{apex}/final?scripted=1"), 300);</script></body></html>
"""


def write(path, text):
    clientlib.write(path, text)


def requests():
    return clientlib.requests(STATE)


class Client(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cases = [[n, how, t.format(www=WWW, apex=APEX)] for n, how, t in REFUSED]
        write(os.path.join(STATE, "pages", APEX, "driver.html"),
              DRIVER.format(www=WWW, cases=json.dumps(cases)))
        write(os.path.join(STATE, "pages", WWW, "step2.html"), STEP2.format(apex=APEX))
        write(os.path.join(STATE, "routes.json"), json.dumps({"redirects": {
            f"{WWW}/login": f"https://{APEX}/driver.html",  # allowed: the other service host
            f"{APEX}/bounce": "https://evil.test/bounced",
        }}))
        open(os.path.join(STATE, "requests.jsonl"), "w").close()

        cls.data_home = os.path.join(STATE, "data-home")
        env = clientlib.client_env(data_home=cls.data_home)
        cls.proc = subprocess.Popen([BINARY], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                    stdin=subprocess.DEVNULL, text=True)
        try:
            windows = clientlib.find_windows("Quillory", width=None)
            cls.window = windows[0] if len(windows) == 1 else None
            cls.window_count = len(windows)
            cls.finished = cls.wait_for(lambda r: r["host"] == APEX and r["path"] == "/final", 90)
            if cls.window:
                cls.title = clientlib.title(cls.window)
                cls.size = clientlib.geometry(cls.window)
                cls.hints = clientlib.normal_hints(cls.window)
                cls.shrunk = clientlib.resize(cls.window, 200, 200)
                with clientlib.MapWatcher() as watcher:
                    clientlib.close(cls.window)
                    cls.closed_at = time.monotonic()
                    cls.exit_code = cls.proc.wait(timeout=20)
                    cls.exit_seconds = time.monotonic() - cls.closed_at
                cls.mapped_while_closing = watcher.mapped
        finally:
            if cls.proc.poll() is None:
                cls.proc.kill()
            cls.stdout, cls.stderr = cls.proc.communicate(timeout=20)
        cls.log = requests()

    @staticmethod
    def wait_for(predicate, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if any(predicate(r) for r in requests()):
                return True
            time.sleep(0.2)
        return False

    def requested(self, host, path):
        return [r for r in self.log if r["host"] == host and r["path"] == path]

    def test_one_window_titled_quillory_at_its_size(self):
        self.assertEqual(self.window_count, 1, self.stderr)
        self.assertEqual(self.title, "Quillory")
        self.assertEqual(self.size, (1180, 820))

    def test_window_does_not_shrink_below_its_minimum(self):
        self.assertIn("program specified minimum size: 390 by 650", self.hints)
        self.assertEqual(self.shrunk, (390, 650), "asked for 200 x 200")

    def test_start_address_requested_first(self):
        first = self.log[0]
        self.assertEqual((first["method"], first["host"], first["path"]), ("GET", WWW, "/login"))

    def test_allowed_navigations_load(self):
        self.assertTrue(self.finished, "the driver reached its last page")
        self.assertTrue(self.requested(APEX, "/driver.html"), "redirect from the web host to the apex")
        self.assertTrue(self.requested(WWW, "/step2.html"), "link from the apex to the web host")
        final = self.requested(APEX, "/final")
        self.assertTrue(final and "scripted=1" in final[0]["target"], "scripted navigation to the apex")

    def test_refused_navigations_leave_the_page_in_place(self):
        reports = {}
        for r in self.requested(APEX, "/report"):
            query = dict(p.split("=", 1) for p in r["target"].split("?", 1)[1].split("&"))
            reports[query["case"]] = query["href"]
        driver = f"https%3A%2F%2F{APEX}%2Fdriver.html"
        for name, _, _ in REFUSED:
            with self.subTest(name):
                self.assertEqual(reports.get(name), driver, "the page reported from where it was")

    def test_refused_navigations_never_reach_the_network(self):
        foreign = {"example.test", "evil.test", f"sub.{APEX}", "127.0.0.1", "[::1]", "::1", f"{WWW}."}
        hosts = {r["host"] for r in self.log}
        self.assertEqual(hosts & foreign, set(), self.log)
        self.assertEqual([r for r in self.log if r["path"] in ("/x", "/bounced", "/landing")], [])
        # The allowed first hops of the two redirects did happen.
        self.assertTrue(self.requested(APEX, "/go-away"))
        self.assertTrue(self.requested(APEX, "/bounce"))

    def test_frames_follow_the_navigation_policy_too(self):
        self.assertTrue(self.requested(WWW, "/framed-ok"), "a frame on a service host loads")
        self.assertFalse([r for r in self.log if r["path"] == "/framed"], "a frame on another host does not")

    def test_the_blank_document_of_a_refused_frame(self):
        # A frame whose navigation the navigation policy refused keeps its initial blank document,
        # which shares the page's origin. WebKitGTK runs user scripts in the documents of
        # navigations only, never in a frame's initial blank document, and offers no setting
        # or signal to reach it: its prototype stays writable (SECURITY.md says what that
        # leaves open). The service frame, on the other host, is out of the page's reach.
        probes = [dict(p.split("=", 1) for p in r["target"].split("?", 1)[1].split("&"))
                  for r in self.requested(APEX, "/report") if "case=frame-prototypes" in r["target"]]
        self.assertEqual(len(probes), 1, self.log)
        self.assertEqual((probes[0]["foreign"], probes[0]["service"]), ("writable", "out-of-reach"))

    def test_closing_the_window_ends_the_process_with_0(self):
        self.assertEqual(self.exit_code, 0, self.stderr)
        self.assertLess(self.exit_seconds, 10)
        self.assertEqual(self.mapped_while_closing, [], "nothing asks to confirm")

    def test_session_cookie_kept_in_the_per_user_data_folder(self):
        folder = os.path.join(self.data_home, "app.quillory.desktop")
        self.assertTrue(os.path.isdir(folder), os.listdir(self.data_home))
        self.assertEqual(stat.S_IMODE(os.stat(folder).st_mode), 0o700, "the user's own")
        with sqlite3.connect(os.path.join(folder, "cookies.sqlite")) as db:
            rows = db.execute("SELECT name, host FROM moz_cookies").fetchall()
        self.assertIn(("session", APEX), rows)


if __name__ == "__main__":
    BINARY, STATE, DOMAIN = sys.argv[1:4]
    del sys.argv[1:4]
    WWW, APEX = "www." + DOMAIN, DOMAIN
    unittest.main()
