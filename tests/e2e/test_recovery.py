#!/usr/bin/python3
"""The window survives its engine: the real binary in the real engine against the stand-in
service, on a virtual display, while the test kills or stops the engine's web process.

Usage (inside with-xvfb and service-run): test_recovery.py QUILLORY_BINARY STATE_DIR DOMAIN

The stand-in sends the start page on to a page on the other service host; each time that
page loads, its script calls the bridge and reports the answer. The web process showing it
is killed (as a crash or an out-of-memory kill ends it) three times, and each time the page
must be requested and its scripts run again; a fourth kill within the minute must leave the
window as it is, with one line on standard error, and closing it must still end the client
with 0. A second run stops the web process (a hung renderer) and expects it ended and the
page loaded again after the grace period.
"""
import json
import os
import signal
import subprocess
import sys
import time
import unittest
from urllib.parse import parse_qs, urlsplit

import clientlib

BINARY = STATE = DOMAIN = None
WWW = APEX = None

# Ten seconds of grace, plus the engine's own few seconds to notice the hang.
HANG_DEADLINE = 40

PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>conversation</title></head><body>
<p>conversation</p>
<script>
(async () => {
  const bridge = window.__QUILLORY_BRIDGE__;
  const answer = bridge
    ? await bridge.invoke("greet").then((v) => ({ok: true, value: v}), (e) => ({ok: false, value: String(e)}))
    : {missing: true};
  await fetch("/report?load=" + encodeURIComponent(performance.timeOrigin) + "&value=" +
              encodeURIComponent(JSON.stringify(answer)), {cache: "no-store"});
})();
</script></body></html>
"""

REFUSAL = {"ok": False, "value": "Command greet not allowed by ACL"}
NOTICE = "failed more than 3 times within 60 s"


def requests():
    return clientlib.requests(STATE)


def page_loads():
    return [r for r in requests() if r["host"] == APEX and r["path"] == "/chat.html"]


def reports():
    out = []
    for r in requests():
        if r["host"] == APEX and r["path"] == "/report":
            query = parse_qs(urlsplit(r["target"]).query)
            out.append(json.loads(query["value"][0]))
    return out


def wait_until(predicate, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(0.1)
    return False


def kill_web_processes(pid, sig):
    found = clientlib.web_processes(pid)
    for child in found:
        os.kill(child, sig)
    return found


def running(pid):
    """Whether the process exists and is not a zombie waiting for its parent."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def start_client():
    env = clientlib.client_env(data_home=os.path.join(STATE, "data-home"))
    return subprocess.Popen([BINARY], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            stdin=subprocess.DEVNULL, text=True)


def prepare():
    clientlib.write(os.path.join(STATE, "pages", APEX, "chat.html"), PAGE)
    clientlib.write(os.path.join(STATE, "routes.json"),
                    json.dumps({"redirects": {f"{WWW}/login": f"https://{APEX}/chat.html"}}))
    open(os.path.join(STATE, "requests.jsonl"), "w").close()


def close_and_wait(proc, window):
    if window:
        clientlib.close(window)
    try:
        return proc.wait(timeout=20)
    except subprocess.TimeoutExpired:
        return None


class Crashes(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        prepare()
        cls.proc = start_client()
        cls.rounds = []  # per kill: (killed pids, page reloaded, scripts ran again, seconds)
        try:
            windows = clientlib.find_windows("Quillory")
            window = windows[0] if windows else None
            cls.first_report = wait_until(lambda: len(reports()) >= 1, 60)
            for _ in range(4):
                loads, answers = len(page_loads()), len(reports())
                killed = kill_web_processes(cls.proc.pid, signal.SIGKILL)
                started = time.monotonic()
                reloaded = wait_until(lambda: len(page_loads()) > loads, 8)
                ran = wait_until(lambda: len(reports()) > answers, 8) if reloaded else False
                cls.rounds.append((killed, reloaded, ran, time.monotonic() - started))
            cls.alive_after = cls.proc.poll() is None
            cls.windows_after = len(clientlib.find_windows("Quillory", timeout=2))
            cls.exit_code = close_and_wait(cls.proc, window)
        finally:
            if cls.proc.poll() is None:
                cls.proc.kill()
            cls.stdout, cls.stderr = cls.proc.communicate(timeout=20)
        cls.log = requests()
        cls.answers = reports()

    def test_each_of_three_kills_brings_the_page_back_with_its_scripts(self):
        self.assertTrue(self.first_report, self.stderr)
        for number, (killed, reloaded, ran, seconds) in enumerate(self.rounds[:3], 1):
            with self.subTest(kill=number):
                self.assertTrue(killed, "a web process to kill")
                self.assertTrue(reloaded, f"the page was requested again; stderr: {self.stderr}")
                self.assertTrue(ran, "its script ran again")
                self.assertLess(seconds, 8)
        # Every load's script found the bridge, and the bridge refused its call.
        self.assertEqual(len(self.answers), 4, self.answers)
        self.assertEqual(self.answers, [REFUSAL] * 4)

    def test_the_page_shown_is_loaded_again_not_the_start_address(self):
        logins = [r for r in self.log if r["host"] == WWW and r["path"] == "/login"]
        self.assertEqual(len(logins), 1, "only the first start")
        self.assertEqual(len([r for r in self.log if r["host"] == APEX and r["path"] == "/chat.html"]), 4)

    def test_a_fourth_kill_within_the_minute_is_left_alone(self):
        killed, reloaded, ran, _ = self.rounds[3]
        self.assertTrue(killed)
        self.assertFalse(reloaded, "no fourth reload within the minute")
        self.assertFalse(ran)
        self.assertTrue(self.alive_after, "the client stays up")
        self.assertEqual(self.windows_after, 1, "with its window")
        lines = [line for line in self.stderr.splitlines() if NOTICE in line]
        self.assertEqual(len(lines), 1, self.stderr)
        self.assertIn("window 'main'", lines[0])

    def test_closing_afterwards_still_ends_with_0(self):
        self.assertEqual(self.exit_code, 0, self.stderr)


class Hang(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        prepare()
        cls.proc = start_client()
        try:
            windows = clientlib.find_windows("Quillory")
            window = windows[0] if windows else None
            cls.first_report = wait_until(lambda: len(reports()) >= 1, 60)
            loads = len(page_loads())
            cls.stopped = kill_web_processes(cls.proc.pid, signal.SIGSTOP)
            started = time.monotonic()
            # The engine notices a hang when the renderer leaves input unanswered (a click or a
            # key; pointer motion alone is not timed).
            deadline = started + HANG_DEADLINE
            cls.reloaded = False
            while time.monotonic() < deadline and not cls.reloaded:
                if window:
                    subprocess.run(["xdotool", "mousemove", "--window", str(window), "300", "300", "click", "1",
                                    "key", "shift"], check=False)
                cls.reloaded = len(page_loads()) > loads
                time.sleep(0.5)
            cls.seconds = time.monotonic() - started
            cls.ran = wait_until(lambda: len(reports()) >= 2, 10) if cls.reloaded else False
            cls.stopped_left = [p for p in cls.stopped if running(p)]
            cls.exit_code = close_and_wait(cls.proc, window)
        finally:
            for pid in cls.stopped if hasattr(cls, "stopped") else []:
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
            if cls.proc.poll() is None:
                cls.proc.kill()
            cls.stdout, cls.stderr = cls.proc.communicate(timeout=20)

    def test_a_hung_web_process_is_ended_and_the_page_loaded_again(self):
        self.assertTrue(self.first_report, self.stderr)
        self.assertTrue(self.stopped, "a web process to stop")
        self.assertTrue(self.reloaded, f"the page was requested again; stderr: {self.stderr}")
        self.assertTrue(self.ran, "its script ran again")
        self.assertEqual(self.stopped_left, [], "the hung process was ended")

    def test_not_before_the_grace_period(self):
        self.assertTrue(self.reloaded)
        self.assertGreaterEqual(self.seconds, 10)

    def test_closing_afterwards_still_ends_with_0(self):
        self.assertEqual(self.exit_code, 0, self.stderr)


if __name__ == "__main__":
    BINARY, STATE, DOMAIN = sys.argv[1:4]
    del sys.argv[1:4]
    WWW, APEX = "www." + DOMAIN, DOMAIN
    unittest.main()
