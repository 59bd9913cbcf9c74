#!/usr/bin/python3
"""The window survives its engine: the real binary in the real engine against the stand-in
service, on a virtual display, while the test kills or stops the engine's web process.

Usage (inside with-xvfb and service-run): test_recovery.py QUILLORY_BINARY STATE_DIR DOMAIN

The stand-in sends the start page on to a page on the other service host; each time that
page loads, its script calls the bridge and reports the answer. The web process showing it
is killed (as a crash or an out-of-memory kill ends it) three times, and each time the page
must be requested and its scripts run again; a fourth kill within the minute must leave the
window as it is, with one line on standard error, and closing it must still end the client
with 0. A second run stops the web process (a hung renderer) under a typed draft and expects
the user asked after the grace period, nothing ended while asked, the question gone with the
draft kept when the process runs again, and Reload to reload. A third stops it with no input
at all: the client's own ping must notice within the grace period and a ping's interval, the
process running again must close the question, and Reload must end a process stopped again.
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
# The grace period, and how long after an answer the client pings again.
GRACE, PING_INTERVAL = 10, 5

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
            cls.first_report = clientlib.wait_until(lambda: len(reports()) >= 1, 60)
            for _ in range(4):
                loads, answers = len(page_loads()), len(reports())
                killed = kill_web_processes(cls.proc.pid, signal.SIGKILL)
                started = time.monotonic()
                reloaded = clientlib.wait_until(lambda: len(page_loads()) > loads, 8)
                ran = clientlib.wait_until(lambda: len(reports()) > answers, 8) if reloaded else False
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


DRAFT_PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>conversation</title></head><body>
<textarea id="draft" autofocus style="width:600px;height:200px"></textarea>
<script>
document.getElementById("draft").focus();
// What the user has typed so far, reported every half second while the page runs.
setInterval(() => fetch("/report?load=" + encodeURIComponent(performance.timeOrigin) + "&value=" +
  encodeURIComponent(JSON.stringify({draft: document.getElementById("draft").value})), {cache: "no-store"}), 500);
</script></body></html>
"""
QUESTION = "Quillory isn't responding"


def end_after_stops(proc, stopped):
    """The web processes the test stopped are killed, then the client if it is still running;
    its output."""
    for pid in stopped:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    if proc.poll() is None:
        proc.kill()
    return proc.communicate(timeout=20)


def drafts():
    return [r["draft"] for r in reports() if isinstance(r, dict) and "draft" in r]


class Hang(unittest.TestCase):
    """A hung web process with a typed draft: after the grace period the user is asked; while
    asked nothing is ended or loaded; the page answering again closes the question with the
    draft intact; Reload reloads."""

    @classmethod
    def poke_until(cls, window, predicate, timeout):
        # The engine notices a hang when the renderer leaves input unanswered (a click or a
        # key; pointer motion alone is not timed).
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if predicate():
                return True
            if window:
                subprocess.run(["xdotool", "mousemove", "--window", str(window), "700", "500", "click", "1",
                                "key", "shift"], check=False)
            time.sleep(0.5)
        return False

    @classmethod
    def setUpClass(cls):
        prepare()
        clientlib.write(os.path.join(STATE, "pages", APEX, "chat.html"), DRAFT_PAGE)
        cls.proc = start_client()
        cls.stopped = []
        try:
            windows = clientlib.find_windows("Quillory")
            window = windows[0] if windows else None
            cls.first_report = clientlib.wait_until(lambda: drafts(), 60)
            # Typed as a user types: into the field under the pointer, through the X server.
            subprocess.run(["xdotool", "mousemove", "--window", str(window), "100", "60", "click", "1"], check=False)
            subprocess.run(["xdotool", "type", "--delay", "30", "half a thought"], check=False)
            cls.typed = clientlib.wait_until(lambda: drafts() and drafts()[-1] == "half a thought", 10)
            loads = len(page_loads())
            # First hang: the user waits, and the page answers again.
            cls.stopped = kill_web_processes(cls.proc.pid, signal.SIGSTOP)
            started = time.monotonic()
            asked = lambda: clientlib.find_windows(QUESTION, timeout=0.2)  # noqa: E731
            cls.asked = cls.poke_until(window, asked, HANG_DEADLINE)
            cls.seconds = time.monotonic() - started
            # Left alone for a while: nothing is ended or loaded.
            time.sleep(5)
            cls.alive_while_asked = [p for p in cls.stopped if running(p)] == cls.stopped
            cls.loads_while_asked = len(page_loads()) - loads
            reported = len(reports())
            for pid in cls.stopped:
                os.kill(pid, signal.SIGCONT)
            cls.question_gone = clientlib.wait_until(lambda: not clientlib.find_windows(QUESTION, timeout=0.2), 15)
            cls.draft_after = drafts()[-1] if clientlib.wait_until(lambda: len(reports()) > reported, 10) else None
            cls.loads_after_wait = len(page_loads()) - loads
            # Second hang: the user chooses Reload.
            cls.stopped = kill_web_processes(cls.proc.pid, signal.SIGSTOP)
            asked_again = cls.poke_until(window, asked, HANG_DEADLINE)
            question = clientlib.find_windows(QUESTION, timeout=1)
            if asked_again and question:
                subprocess.run(["xdotool", "windowfocus", "--sync", str(question[0])], check=False)
                subprocess.run(["xdotool", "key", "alt+r"], check=False)
            cls.reloaded = clientlib.wait_until(lambda: len(page_loads()) > loads, 15)
            cls.fresh_draft = clientlib.wait_until(lambda: drafts() and drafts()[-1] == "", 15) if cls.reloaded else False
            cls.stopped_left = [p for p in cls.stopped if running(p)]
            cls.exit_code = close_and_wait(cls.proc, window)
        finally:
            cls.stdout, cls.stderr = end_after_stops(cls.proc, cls.stopped)

    def test_the_user_is_asked_after_the_grace_period_and_nothing_is_ended_meanwhile(self):
        self.assertTrue(self.first_report, self.stderr)
        self.assertTrue(self.typed, drafts())
        self.assertTrue(self.stopped, "a web process to stop")
        self.assertTrue(self.asked, f"the question was shown; stderr: {self.stderr}")
        # Timed from the ping in flight, which may have gone a moment before the stop.
        self.assertGreaterEqual(self.seconds, GRACE - 1)
        self.assertTrue(self.alive_while_asked, "the hung process was left alone")
        self.assertEqual(self.loads_while_asked, 0)

    def test_the_page_answering_again_closes_the_question_and_keeps_the_draft(self):
        self.assertTrue(self.question_gone)
        self.assertEqual(self.draft_after, "half a thought")
        self.assertEqual(self.loads_after_wait, 0)

    def test_reload_ends_the_hung_process_and_loads_the_page_again(self):
        self.assertTrue(self.reloaded, f"the page was requested again; stderr: {self.stderr}")
        self.assertTrue(self.fresh_draft, "its script ran again")
        self.assertEqual(self.stopped_left, [], "the hung process was ended")
        self.assertEqual(self.exit_code, 0, self.stderr)


class HangWithoutInput(unittest.TestCase):
    """A web process stopped while the user only watches (no key, no click): the client's ping
    notices it; the question comes within the grace period and one ping interval, nothing is
    ended or loaded while it is up, and the process running again closes it. Stopped again,
    Reload ends it and loads the page, though the engine itself never saw the hang."""

    @classmethod
    def setUpClass(cls):
        prepare()
        clientlib.write(os.path.join(STATE, "pages", APEX, "chat.html"), DRAFT_PAGE)
        cls.proc = start_client()
        cls.stopped = []
        try:
            windows = clientlib.find_windows("Quillory")
            window = windows[0] if windows else None
            cls.first_report = clientlib.wait_until(lambda: drafts(), 60)
            loads = len(page_loads())
            cls.stopped = kill_web_processes(cls.proc.pid, signal.SIGSTOP)
            started = time.monotonic()
            cls.asked = clientlib.wait_until(lambda: clientlib.find_windows(QUESTION, timeout=0.2), GRACE + PING_INTERVAL + 15)
            cls.seconds = time.monotonic() - started
            time.sleep(2)
            cls.alive_while_asked = [p for p in cls.stopped if running(p)] == cls.stopped
            cls.loads_while_asked = len(page_loads()) - loads
            reported = len(reports())
            for pid in cls.stopped:
                os.kill(pid, signal.SIGCONT)
            resumed = time.monotonic()
            cls.question_gone = clientlib.wait_until(lambda: not clientlib.find_windows(QUESTION, timeout=0.2), 15)
            cls.seconds_to_close = time.monotonic() - resumed
            cls.runs_again = clientlib.wait_until(lambda: len(reports()) > reported, 10)
            cls.loads_after = len(page_loads()) - loads
            # Stopped again, still without input to the page; the user presses Reload. The
            # engine has not seen this hang: the ping's must be enough to end the process.
            cls.stopped = kill_web_processes(cls.proc.pid, signal.SIGSTOP)
            asked_again = clientlib.wait_until(lambda: clientlib.find_windows(QUESTION, timeout=0.2), GRACE + PING_INTERVAL + 15)
            question = clientlib.find_windows(QUESTION, timeout=1)
            if asked_again and question:
                subprocess.run(["xdotool", "windowfocus", "--sync", str(question[0])], check=False)
                subprocess.run(["xdotool", "key", "alt+r"], check=False)
            cls.reloaded = clientlib.wait_until(lambda: len(page_loads()) > loads, 15)
            cls.stopped_left = [p for p in cls.stopped if running(p)]
            cls.exit_code = close_and_wait(cls.proc, window)
        finally:
            cls.stdout, cls.stderr = end_after_stops(cls.proc, cls.stopped)

    def test_the_question_comes_within_the_grace_period_and_a_ping_interval(self):
        self.assertTrue(self.first_report, self.stderr)
        self.assertTrue(self.stopped, "a web process to stop")
        self.assertTrue(self.asked, f"the question was shown without input; stderr: {self.stderr}")
        # A ping sent a moment before the stop times the hang from then; one answered just
        # before waits an interval for the next; a few seconds for the window to appear.
        self.assertGreaterEqual(self.seconds, GRACE - 1)
        self.assertLessEqual(self.seconds, GRACE + PING_INTERVAL + 3)
        self.assertTrue(self.alive_while_asked, "the hung process was left alone")
        self.assertEqual(self.loads_while_asked, 0)

    def test_the_process_running_again_closes_the_question(self):
        self.assertTrue(self.asked, "a question to close")
        self.assertTrue(self.question_gone)
        self.assertLess(self.seconds_to_close, 5)
        self.assertTrue(self.runs_again, "the page's script runs again")
        self.assertEqual(self.loads_after, 0, "nothing was loaded")

    def test_reload_ends_a_hung_process_the_engine_has_not_noticed(self):
        self.assertTrue(self.reloaded, f"the page was requested again; stderr: {self.stderr}")
        self.assertEqual(self.stopped_left, [], "the hung process was ended")
        self.assertEqual(self.exit_code, 0, self.stderr)


if __name__ == "__main__":
    BINARY, STATE, DOMAIN = sys.argv[1:4]
    del sys.argv[1:4]
    WWW, APEX = "www." + DOMAIN, DOMAIN
    unittest.main()
