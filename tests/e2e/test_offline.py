#!/usr/bin/python3
"""A lost service costs the user nothing: the real binary in the real engine against the
stand-in service, on a virtual display, while the test takes the service down and brings it
back.

Usage (inside with-xvfb and service-run): test_offline.py QUILLORY_BINARY STATE_DIR DOMAIN

Down is one of two kinds: nothing listens on the service's port (connections are refused), or
a listener of the test's own takes each connection and closes it at once (reset), which lets
the test count the client's attempts. The client's page for a failed load is told from the
engine's by its colours: it has no script to report with, on purpose.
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

BINARY = STATE = DOMAIN = None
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


def requests():
    return clientlib.requests(STATE)


def loads(path):
    return [r for r in requests() if r["path"] == path]


def wait_until(predicate, timeout, step=0.1):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(step)
    return False


class Service:
    """The stand-in that service-run started, stopped and started again by the test."""

    def __init__(self):
        self.proc = None

    def stop(self):
        subprocess.run(["pkill", "-f", "standin.py --state " + STATE], check=False)
        if self.proc:
            self.proc.wait(timeout=10)
            self.proc = None
        wait_until(lambda: not self.listening(), 10)

    def start(self):
        ready = os.path.join(STATE, "standin-again.ready")
        if os.path.exists(ready):
            os.unlink(ready)
        tls = os.path.join(STATE, "tls")
        self.proc = subprocess.Popen(
            ["/usr/bin/python3", os.path.join(HARNESS, "standin.py"), "--state", STATE, "--domain", DOMAIN,
             "--cert", os.path.join(tls, "server.pem"), "--key", os.path.join(tls, "server.key"),
             "--ready-file", ready], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        assert wait_until(lambda: os.path.exists(ready), 10), "the stand-in did not start again"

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


def start_client(**env):
    full = clientlib.client_env(data_home=tempfile.mkdtemp(prefix="quillory-offline-"), **env)
    return subprocess.Popen([BINARY], env=full, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            stdin=subprocess.DEVNULL, text=True)


def prepare(follow=False):
    clientlib.write(os.path.join(STATE, "pages", APEX, "chat.html"), PAGE)
    clientlib.write(os.path.join(STATE, "pages", APEX, "next.html"), PAGE)
    start = f"https://{APEX}/chat.html" + ("?follow" if follow else "")
    clientlib.write(os.path.join(STATE, "routes.json"), json.dumps({"redirects": {f"{WWW}/login": start}}))
    open(os.path.join(STATE, "requests.jsonl"), "w").close()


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
            cls.loaded = wait_until(lambda: loads("/chat.html"), 15)
            cls.seconds_to_load = time.monotonic() - back
            cls.reported = wait_until(lambda: [r for r in loads("/report") if "page=%2Fchat.html" in r["target"]], 5)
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
            cls.first = wait_until(lambda: [r for r in loads("/report") if "page=%2Fchat.html" in r["target"]], 20)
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
            wait_until(lambda: len(resetter.times) > before, 40)
            time.sleep(0.6)
            before = len(resetter.times)
            subprocess.run(["xdotool", "windowfocus", "--sync", str(cls.window)], check=False, timeout=10)
            subprocess.run(["xdotool", "key", "F5"], check=False)
            cls.f5_attempt = wait_until(lambda: len(resetter.times) > before, 1.5, step=0.05)
            resetter.close()
            resetter = None
            cls.service.start()
            cls.next_loaded = wait_until(lambda: loads("/next.html"), 70)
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


def tearDownModule():
    # The stand-in started again here is this test's child: it goes with the test, as the one
    # service-run started would have.
    Service().stop()


if __name__ == "__main__":
    BINARY, STATE, DOMAIN = sys.argv[1:4]
    del sys.argv[1:4]
    WWW, APEX = "www." + DOMAIN, DOMAIN
    unittest.main()
