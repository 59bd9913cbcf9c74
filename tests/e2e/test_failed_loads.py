#!/usr/bin/python3
"""A lost service costs the user nothing: the real binary in the real engine against the
stand-in service, on a virtual display, while the test takes the service down and brings it
back.

Usage (inside with-xvfb and service-run):
    test_failed_loads.py QUILLORY_BINARY PROBE_BINARY STATE_DIR DOMAIN

Down is one of two kinds: nothing listens on the service's port (connections are refused), or
a listener of the test's own takes each connection and closes it at once (reset), which lets
the test count the client's attempts. The client's page for a failed load is told from the
engine's by its colours: it has no script to report with, on purpose. PROBE_BINARY is the client
with a look inside that page (tests/e2e/faults/failed_page_probe.cpp): what a script there
finds, written to standard error.
"""
import json
import os
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

import clientlib

BINARY = PROBE = STATE = DOMAIN = None
WWW = APEX = None
HARNESS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness")

# The page's background in each scheme (shell/gtk/failed_loads.cpp).
LIGHT = (0xF6, 0xF5, 0xF2)
DARK = (0x1C, 0x1B, 0x1A)

PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>conversation</title></head><body style="background:#3a7">
<p>conversation</p>
<script>
fetch("/report?page=" + encodeURIComponent(location.pathname), {cache: "no-store"});
// The user follows a link as soon as the service stops answering the page.
if (location.pathname === "/chat.html" && location.search === "?follow") {
  const poll = setInterval(() => fetch("/ping", {cache: "no-store"}).catch(() => {
    clearInterval(poll);
    location.assign("/next.html");
  }), 300);
}
</script>
</body></html>
"""


# A form the user sends as soon as the service stops answering.
FORM_PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>form</title></head><body>
<form id="form" method="post" action="/send"><input name="message" value="hello"></form>
<script>
fetch("/report?page=" + encodeURIComponent(location.pathname), {cache: "no-store"});
const poll = setInterval(() => fetch("/ping", {cache: "no-store"}).catch(() => {
  clearInterval(poll);
  document.getElementById("form").submit();
}), 300);
</script>
</body></html>
"""


def requests():
    return clientlib.requests(STATE)


def loads(path):
    return [r for r in requests() if r["path"] == path]


class Service:
    """The stand-in that service-run started, stopped and started again by the test."""

    def __init__(self):
        self.proc = None

    def stop(self):
        subprocess.run(["pkill", "-f", "standin.py --state " + STATE], check=False)
        if self.proc:
            self.proc.wait(timeout=10)
            self.proc = None
        clientlib.wait_until(lambda: not self.listening(), 10)

    def start(self):
        ready = os.path.join(STATE, "standin-again.ready")
        if os.path.exists(ready):
            os.unlink(ready)
        tls = os.path.join(STATE, "tls")
        self.proc = subprocess.Popen(
            ["/usr/bin/python3", os.path.join(HARNESS, "standin.py"), "--state", STATE, "--domain", DOMAIN,
             "--cert", os.path.join(tls, "server.pem"), "--key", os.path.join(tls, "server.key"),
             "--ready-file", ready], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        assert clientlib.wait_until(lambda: os.path.exists(ready), 10), "the stand-in did not start again"

    @staticmethod
    def listening():
        with socket.socket() as s:
            return s.connect_ex(("127.0.0.1", 443)) == 0


class Resetter:
    """A listener on the service's port that closes every connection at once, noting when."""

    def __init__(self):
        self.sock = socket.socket()
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.sock.bind(("127.0.0.1", 443))
        self.sock.listen(16)
        self.times = []
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        while True:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            self.times.append(time.monotonic())
            conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b"\x01\x00\x00\x00\x00\x00\x00\x00")
            conn.close()

    def close(self):
        self.sock.shutdown(socket.SHUT_RDWR)  # wakes the accept
        self.sock.close()
        self.thread.join(timeout=5)


def colour_of(window):
    """The colour at the middle of the window's top eighth (away from the page's text)."""
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "shot.png")
        subprocess.run(["import", "-window", str(window), path], check=True, timeout=30)
        width, height = map(int, subprocess.run(["identify", "-format", "%w %h", path], check=True,
                                                capture_output=True, text=True).stdout.split())
        pixel = subprocess.run(["convert", path, "-crop", f"1x1+{width // 2}+{height // 8}", "-depth", "8", "rgb:-"],
                               check=True, capture_output=True).stdout
    return tuple(pixel[:3])


def close_enough(colour, wanted):
    return all(abs(a - b) <= 8 for a, b in zip(colour, wanted))


def start_client(binary=None, **env):
    full = clientlib.client_env(data_home=tempfile.mkdtemp(prefix="quillory-failed-loads-"), **env)
    return subprocess.Popen([binary or BINARY], env=full, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            stdin=subprocess.DEVNULL, text=True)


def prepare(follow=False, start=None):
    clientlib.write(os.path.join(STATE, "pages", APEX, "chat.html"), PAGE)
    clientlib.write(os.path.join(STATE, "pages", APEX, "next.html"), PAGE)
    clientlib.write(os.path.join(STATE, "pages", APEX, "form.html"), FORM_PAGE)
    start = start or f"https://{APEX}/chat.html" + ("?follow" if follow else "")
    routes(redirects={f"{WWW}/login": start})
    open(os.path.join(STATE, "requests.jsonl"), "w").close()


def routes(**kinds):
    clientlib.write(os.path.join(STATE, "routes.json"), json.dumps(kinds))


def reported(page):
    return [r for r in loads("/report") if "page=" + page.replace("/", "%2F") in r["target"]]


def probe_findings(stderr):
    """What the probe found inside each page of ours for a failed load, in order."""
    prefix = "failed-page-probe: "
    return [json.loads(line[len(prefix):]) for line in stderr.splitlines() if line.startswith(prefix)]


def end(proc, window):
    if window:
        clientlib.close(window)
    try:
        proc.wait(timeout=20)
    except subprocess.TimeoutExpired:
        proc.kill()
    return proc.communicate(timeout=20)


class StartedWhileDown(unittest.TestCase):
    """Started while nothing answers on the service's port; it comes back by itself."""

    @classmethod
    def setUpClass(cls):
        prepare()
        cls.service = Service()
        cls.service.stop()
        cls.proc = start_client()
        cls.window = None
        try:
            windows = clientlib.find_windows("Quillory")
            cls.window = windows[0] if windows else None
            time.sleep(4)  # the first failure and an attempt or two
            cls.colour_down = colour_of(cls.window) if cls.window else None
            cls.requested_while_down = len(requests())
            cls.service.start()
            back = time.monotonic()
            cls.loaded = clientlib.wait_until(lambda: loads("/chat.html"), 15)
            cls.seconds_to_load = time.monotonic() - back
            cls.reported = clientlib.wait_until(lambda: [r for r in loads("/report") if "page=%2Fchat.html" in r["target"]], 5)
            time.sleep(1)
            cls.colour_up = colour_of(cls.window) if cls.window else None
        finally:
            cls.stdout, cls.stderr = end(cls.proc, cls.window)
            cls.service.stop()
            cls.service.start()

    def test_the_page_of_our_own_shows_while_the_service_is_down(self):
        self.assertIsNotNone(self.window, self.stderr)
        self.assertEqual(self.requested_while_down, 0)
        self.assertTrue(close_enough(self.colour_down, LIGHT), self.colour_down)

    def test_the_page_comes_back_by_itself_within_10_s_of_the_service(self):
        self.assertTrue(self.loaded, self.stderr)
        self.assertLess(self.seconds_to_load, 10)
        self.assertTrue(self.reported, "the service's page ran its script")
        self.assertTrue(close_enough(self.colour_up, (0x33, 0xAA, 0x77)), self.colour_up)
        # Back at the address that failed: the start address, sent on as before.
        self.assertEqual([(r["host"], r["path"]) for r in requests()][:2], [(WWW, "/login"), (APEX, "/chat.html")])


class AttemptsWhileDown(unittest.TestCase):
    """The client's attempts against a service that drops every connection, a link followed
    while it is down, and the reload key."""

    @classmethod
    def setUpClass(cls):
        prepare(follow=True)
        cls.service = Service()
        cls.proc = start_client(GTK_THEME="Adwaita:dark")
        cls.window = None
        resetter = None
        try:
            windows = clientlib.find_windows("Quillory")
            cls.window = windows[0] if windows else None
            cls.first = clientlib.wait_until(lambda: [r for r in loads("/report") if "page=%2Fchat.html" in r["target"]], 20)
            # Down: the page follows its link as soon as nothing answers.
            cls.service.stop()
            resetter = Resetter()
            time.sleep(2)
            cls.colour_down = colour_of(cls.window)
            time.sleep(12)
            cls.attempts = list(resetter.times)
            # The reload key: an attempt at once, between two scheduled ones (just after one has
            # failed, when the next is seconds away and none is loading).
            before = len(resetter.times)
            clientlib.wait_until(lambda: len(resetter.times) > before, 40)
            time.sleep(0.6)
            before = len(resetter.times)
            subprocess.run(["xdotool", "windowfocus", "--sync", str(cls.window)], check=False, timeout=10)
            subprocess.run(["xdotool", "key", "F5"], check=False)
            cls.f5_attempt = clientlib.wait_until(lambda: len(resetter.times) > before, 1.5, step=0.05)
            resetter.close()
            resetter = None
            cls.service.start()
            cls.next_loaded = clientlib.wait_until(lambda: loads("/next.html"), 70)
        finally:
            if resetter:
                resetter.close()
            cls.stdout, cls.stderr = end(cls.proc, cls.window)
            if not Service.listening():
                cls.service.start()

    def test_the_page_of_our_own_follows_the_dark_scheme(self):
        self.assertTrue(self.first, self.stderr)
        self.assertTrue(close_enough(self.colour_down, DARK), self.colour_down)

    def test_no_two_attempts_within_2_s(self):
        self.assertGreaterEqual(len(self.attempts), 3, self.attempts)
        gaps = [b - a for a, b in zip(self.attempts, self.attempts[1:])]
        # The engine may open a second connection for the same load at once; loads are what count.
        loads_at = [self.attempts[0]] + [b for a, b in zip(self.attempts, self.attempts[1:]) if b - a > 0.5]
        load_gaps = [b - a for a, b in zip(loads_at, loads_at[1:])]
        self.assertTrue(all(g >= 1.9 for g in load_gaps), (gaps, load_gaps))

    def test_the_reload_key_tries_again_at_once(self):
        self.assertTrue(self.f5_attempt)

    def test_the_link_followed_while_down_loads_by_itself_after(self):
        self.assertTrue(self.next_loaded, self.stderr)


class FormSentWhileDown(unittest.TestCase):
    """The user sends a form while the service is down: it is never sent again, nor its address
    loaded, without the user; the page of ours says so and holds no page script."""

    @classmethod
    def setUpClass(cls):
        prepare(start=f"https://{APEX}/form.html")
        cls.service = Service()
        cls.proc = start_client(PROBE)
        cls.window = None
        try:
            windows = clientlib.find_windows("Quillory")
            cls.window = windows[0] if windows else None
            cls.first = clientlib.wait_until(lambda: reported("/form.html"), 20)
            cls.service.stop()
            time.sleep(1)  # the form goes and fails
            cls.service.start()
            # Past the first two attempts a page that is loaded again by itself would get.
            time.sleep(8)
        finally:
            cls.stdout, cls.stderr = end(cls.proc, cls.window)
            if not Service.listening():
                cls.service.start()
        cls.findings = probe_findings(cls.stderr)

    def test_the_form_and_its_address_are_not_loaded_again_by_themselves(self):
        self.assertTrue(self.first, self.stderr)
        self.assertEqual(loads("/send"), [])

    def test_the_page_of_our_own_says_the_form_was_not_sent_again(self):
        self.assertEqual([f["next"] for f in self.findings],
                         ["The form you sent was not sent again. Try again to load the page."], self.stderr)

    def test_the_page_of_our_own_gets_none_of_the_page_scripts(self):
        # The bridge (and its key) is for the service's documents only.
        self.assertTrue(self.findings, self.stderr)
        for found in self.findings:
            self.assertEqual((found["ipc"], found["bridge"]), ("undefined", "undefined"), found)


class TriedAgainByTheUserWhileAnAttemptWasDue(unittest.TestCase):
    """The user follows the page's "Try again" link to a slow service; an attempt that comes due
    while that load is still under way does not replace it."""

    @classmethod
    def setUpClass(cls):
        prepare(follow=True)
        cls.service = Service()
        cls.proc = start_client()
        cls.window = None
        resetter = None
        try:
            windows = clientlib.find_windows("Quillory")
            cls.window = windows[0] if windows else None
            cls.first = clientlib.wait_until(lambda: reported("/chat.html"), 20)
            # Down: the page follows its link to /next.html, which fails.
            cls.service.stop()
            resetter = Resetter()
            # Just after the first attempt at /next.html has failed, the next is 4 s or more away.
            cls.attempted = clientlib.wait_until(lambda: resetter.times and resetter.times[-1] - resetter.times[0] > 1.5, 20)
            resetter.close()
            resetter = None
            routes(delays={f"{APEX}/next.html": 9})
            cls.service.start()
            up = len(requests())
            # The link is the page's one focusable element.
            subprocess.run(["xdotool", "windowfocus", "--sync", str(cls.window)], check=False, timeout=10)
            subprocess.run(["xdotool", "mousemove", "--window", str(cls.window), "10", "10", "click", "1"],
                           check=False)
            time.sleep(0.2)
            subprocess.run(["xdotool", "key", "--delay", "100", "Tab", "Return"], check=False)
            cls.loaded = clientlib.wait_until(lambda: [r for r in requests()[up:] if "page=%2Fnext.html" in r["target"]], 20)
            time.sleep(1)
            cls.since_up = [(r["host"], r["target"]) for r in requests()[up:]]
        finally:
            if resetter:
                resetter.close()
            cls.stdout, cls.stderr = end(cls.proc, cls.window)
            routes()
            if not Service.listening():
                cls.service.start()

    def test_the_users_load_is_the_only_one_and_it_loads(self):
        self.assertTrue(self.first and self.attempted, self.stderr)
        self.assertTrue(self.loaded, self.since_up)
        self.assertEqual([t for _, t in self.since_up if t == "/next.html"], ["/next.html"], self.since_up)


def tearDownModule():
    # The stand-in started again here is this test's child: it goes with the test, as the one
    # service-run started would have.
    Service().stop()


if __name__ == "__main__":
    BINARY, PROBE, STATE, DOMAIN = sys.argv[1:5]
    del sys.argv[1:5]
    WWW, APEX = "www." + DOMAIN, DOMAIN
    unittest.main()
