#!/usr/bin/python3
"""The user keeps the window, whatever the page does: the real binary in the real engine against
the stand-in service, on a virtual display. Each case is an attack a hostile page could make,
and each ends with the window manager's close while the page's dialog or our question is up:
the client must end with 0 within 2 s of the close.

Usage (inside with-xvfb and service-run): test_window_control.py QUILLORY_BINARY STATE_DIR DOMAIN

- a print loop (window.print() every 250 ms): the page's second print waits 2 s after the first
  dialog closed, the user's Ctrl+P opens the dialog at once, and the close works while the
  page's print dialog is up;
- a hung page: the close works while "Quillory isn't responding" is shown;
- a flood of 400 location requests, one from each of 400 frames: one question, and its one answer settles all 400; the
  close works while the question of another flood is up;
- script dialogs (alert, confirm, prompt) shown again as soon as they are answered: the close
  works while one is up.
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

CLOSE_LIMIT = 2.0  # seconds from the window manager's close to the process's exit
QUESTION = "Quillory isn't responding"

REPORT = """
const report = (name, value) => fetch("/report?name=" + encodeURIComponent(name) + "&value=" +
  encodeURIComponent(JSON.stringify(value)), {cache: "no-store"});
"""

PRINT_LOOP = """<!doctype html>
<html><head><meta charset="utf-8"><title>prints</title></head><body><p>prints</p>
<script>%s
let calls = 0;
setInterval(() => { window.print(); report("print-returned", ++calls); }, 250);
</script></body></html>
""" % REPORT

HANG_PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>hang</title></head><body>
<textarea autofocus style="width:600px;height:200px"></textarea>
<script>%s
report("loaded", true);
</script></body></html>
""" % REPORT

# 400 requests the engine does not fold into one of its own: one a frame (within a document
# the engine asks once for all its location requests). Each frame tells the page its answer.
FLOOD_FRAMES = 400
FLOOD = """<!doctype html>
<html><head><meta charset="utf-8"><title>flood</title>
<style>iframe { width: 4px; height: 4px; border: 0; }</style></head><body>
<script>%s
let settled = 0;
const codes = {};
window.answered = (code) => {
  codes[code] = (codes[code] || 0) + 1;
  if (++settled === %d) report("settled", codes);
};
let loaded = 0;
window.frameLoaded = () => { if (++loaded === %d) report("asked", loaded); };
for (let i = 0; i < %d; i++) {
  const frame = document.createElement("iframe");
  frame.src = "/frame.html?" + i;
  document.body.appendChild(frame);
}
</script></body></html>
""" % (REPORT, FLOOD_FRAMES, FLOOD_FRAMES, FLOOD_FRAMES)

FLOOD_FRAME = """<!doctype html>
<html><body><script>
navigator.geolocation.getCurrentPosition(() => parent.answered("position"), (e) => parent.answered(e.code),
                                         {timeout: 600000});
parent.frameLoaded();
</script></body></html>
"""

SCRIPT_DIALOG = """<!doctype html>
<html><head><meta charset="utf-8"><title>dialogs</title></head><body><p>dialogs</p>
<script>%s
(async () => {
  for (let n = 1; ; n++) {
    await report("dialog", n);
    %s("again " + n);
  }
})();
</script></body></html>
"""


def note(text):
    print(text, file=sys.stderr, flush=True)


def requests():
    return clientlib.requests(STATE)


def reports(name):
    out = []
    for r in requests():
        if r["host"] == APEX and r["path"] == "/report":
            query = parse_qs(urlsplit(r["target"]).query)
            if query.get("name") == [name]:
                out.append(json.loads(query["value"][0]))
    return out


def key(keys, window=None):
    if window:
        subprocess.run(["xdotool", "windowfocus", "--sync", str(window)], check=False, timeout=10)
    subprocess.run(["xdotool", "key", "--delay", "50", keys], check=False, timeout=10)


class Client:
    def __init__(self, page):
        clientlib.write(os.path.join(STATE, "pages", APEX, "page.html"), page)
        clientlib.write(os.path.join(STATE, "pages", APEX, "frame.html"), FLOOD_FRAME)
        clientlib.write(os.path.join(STATE, "routes.json"),
                        json.dumps({"redirects": {f"{WWW}/login": f"https://{APEX}/page.html"}}))
        open(os.path.join(STATE, "requests.jsonl"), "w").close()
        env = clientlib.client_env(NO_AT_BRIDGE="1")
        self.proc = subprocess.Popen([BINARY], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                     stdin=subprocess.DEVNULL, text=True)
        windows = clientlib.find_windows("Quillory")
        self.window = windows[0] if windows else None
        self.stopped = []

    def close(self, what):
        """The window manager's close: (exit code, seconds to the exit), or (None, None)."""
        if not self.window:
            return None, None
        started = time.monotonic()
        clientlib.close(self.window)
        try:
            code = self.proc.wait(timeout=20)
        except subprocess.TimeoutExpired:
            note(f"{what}: no exit within 20 s of the close")
            return None, None
        seconds = time.monotonic() - started
        note(f"{what}: exit code {code}, {seconds:.3f} s from the close")
        return code, seconds

    def end(self):
        for pid in self.stopped:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        if self.proc.poll() is None:
            self.proc.kill()
        self.stdout, self.stderr = self.proc.communicate(timeout=20)
        return self.stderr


def dialogs(title):
    return clientlib.find_windows(title, timeout=0.2)


class PrintLoop(unittest.TestCase):
    """Attack: setInterval(() => window.print(), 250) keeps a modal print dialog up, and the next
    one is there as soon as the user cancels one, so the window could not be closed."""

    @classmethod
    def setUpClass(cls):
        client = Client(PRINT_LOOP)
        try:
            cls.first = clientlib.wait_until(lambda: dialogs("Print"), 60)
            if cls.first:
                key("Escape", cls.first[0])
            cls.first_gone = clientlib.wait_until(lambda: not dialogs("Print"), 10, step=0.05)
            gone_at = time.monotonic()
            cls.second = clientlib.wait_until(lambda: dialogs("Print"), 10, step=0.05)
            cls.gap = time.monotonic() - gone_at
            note(f"page's second print dialog: {cls.gap:.3f} s after the first was seen gone")
            if cls.second:
                key("Escape", cls.second[0])
            cls.second_gone = clientlib.wait_until(lambda: not dialogs("Print"), 10, step=0.05)
            # At once, while the page's next print waits: the user's Ctrl+P.
            pressed_at = time.monotonic()
            key("ctrl+p", client.window)
            cls.by_user = clientlib.wait_until(lambda: dialogs("Print"), 10, step=0.05)
            cls.user_seconds = time.monotonic() - pressed_at
            note(f"Ctrl+P: the dialog seen {cls.user_seconds:.3f} s after the key")
            if cls.by_user:
                key("Escape", cls.by_user[0])
            clientlib.wait_until(lambda: not dialogs("Print"), 10, step=0.05)
            # The page's next print dialog, and the close while it is up.
            cls.third = clientlib.wait_until(lambda: dialogs("Print"), 40)
            cls.exit_code, cls.close_seconds = client.close("print dialog")
        finally:
            cls.stderr = client.end()
        cls.returned = reports("print-returned")

    def test_the_pages_second_print_waits_on_the_back_off(self):
        self.assertTrue(self.first, self.stderr)
        self.assertTrue(self.first_gone)
        self.assertTrue(self.second, self.stderr)
        # The first dialog's close to the second's: the 2 s back-off, where the loop asks every
        # 250 ms (the gap is measured from when the test saw the dialog gone, a little late).
        self.assertGreaterEqual(self.gap, 1.5)
        self.assertLess(self.gap, 6)
        # Calls refused meanwhile return at once: many more calls than dialogs.
        self.assertGreater(len(self.returned), 4, self.returned)

    def test_the_users_print_key_always_opens_the_dialog(self):
        self.assertTrue(self.second_gone)
        self.assertTrue(self.by_user, self.stderr)
        self.assertLess(self.user_seconds, 1.5)

    def test_the_close_works_while_the_pages_print_dialog_is_up(self):
        self.assertTrue(self.third, self.stderr)
        self.assertEqual(self.exit_code, 0, self.stderr)
        self.assertLessEqual(self.close_seconds, CLOSE_LIMIT)


class HangQuestion(unittest.TestCase):
    """Attack: a page that stops its renderer (or a renderer that hangs) while the user clicks
    and types gets "Quillory isn't responding" shown, and the window's close did nothing until
    Wait or Reload was chosen."""

    @classmethod
    def setUpClass(cls):
        client = Client(HANG_PAGE)
        try:
            cls.loaded = clientlib.wait_until(lambda: reports("loaded"), 60)
            client.stopped = clientlib.web_processes(client.proc.pid)
            for pid in client.stopped:
                os.kill(pid, signal.SIGSTOP)
            # The engine notices a hang when the renderer leaves input unanswered.
            deadline = time.monotonic() + 40
            cls.asked = None
            while time.monotonic() < deadline and not cls.asked:
                subprocess.run(["xdotool", "mousemove", "--window", str(client.window), "300", "100", "click", "1",
                                "key", "shift"], check=False)
                cls.asked = clientlib.wait_until(lambda: dialogs(QUESTION), 0.5)
            cls.exit_code, cls.close_seconds = client.close("hang question")
        finally:
            cls.stderr = client.end()

    def test_the_close_works_while_the_hang_question_is_shown(self):
        self.assertTrue(self.loaded, self.stderr)
        self.assertTrue(self.asked, self.stderr)
        self.assertEqual(self.exit_code, 0, self.stderr)
        self.assertLessEqual(self.close_seconds, CLOSE_LIMIT)


class PermissionFlood(unittest.TestCase):
    """Attack: 400 permission requests at once queued 400 questions, each shown again when the
    last was closed unanswered, and the window could not be closed while one was up."""

    @classmethod
    def flood(cls, client):
        return clientlib.wait_until(lambda: reports("asked"), 90)

    @classmethod
    def setUpClass(cls):
        question = f"{APEX} wants to use your location"
        client = Client(FLOOD)
        try:
            cls.asked = cls.flood(client)
            cls.first = clientlib.wait_until(lambda: dialogs(question), 30)
            time.sleep(1)
            cls.shown_together = len(dialogs(question))
            if cls.first:
                key("Escape", cls.first[0])  # closed without a choice: refused, not remembered
            cls.settled = clientlib.wait_until(lambda: reports("settled"), 15)
            time.sleep(1.5)
            cls.after_answer = dialogs(question)
        finally:
            cls.stderr = client.end()
        # A second flood, closed while its question is up.
        client = Client(FLOOD)
        try:
            cls.flood(client)
            cls.second = clientlib.wait_until(lambda: dialogs(question), 60)
            cls.exit_code, cls.close_seconds = client.close("permission question")
        finally:
            cls.stderr += client.end()

    def test_one_question_and_its_answer_settles_all_400(self):
        self.assertTrue(self.asked, self.stderr)
        self.assertTrue(self.first, self.stderr)
        self.assertEqual(self.shown_together, 1)
        self.assertEqual(self.settled, [{"1": FLOOD_FRAMES}], "all refused (PERMISSION_DENIED)")
        self.assertEqual(self.after_answer, [], "no second question")

    def test_the_close_works_while_the_question_is_shown(self):
        self.assertTrue(self.second, self.stderr)
        self.assertEqual(self.exit_code, 0, self.stderr)
        self.assertLessEqual(self.close_seconds, CLOSE_LIMIT)


class ScriptDialogs(unittest.TestCase):
    """Attack: alert, confirm or prompt shown again as soon as it is answered, to keep a dialog
    of the page in front of the user."""

    def test_the_close_works_while_a_script_dialog_is_up(self):
        for kind in ("alert", "confirm", "prompt"):
            with self.subTest(kind=kind):
                client = Client(SCRIPT_DIALOG % (REPORT, kind))
                try:
                    shown = clientlib.wait_until(lambda: reports("dialog"), 60)
                    time.sleep(1)  # the dialog is up: the page waits in it
                    waiting = reports("dialog")
                    exit_code, seconds = client.close(kind)
                finally:
                    stderr = client.end()
                self.assertTrue(shown, stderr)
                self.assertEqual(waiting, [1], "the page waits in its first dialog")
                self.assertEqual(exit_code, 0, stderr)
                self.assertLessEqual(seconds, CLOSE_LIMIT)


if __name__ == "__main__":
    BINARY, STATE, DOMAIN = sys.argv[1:4]
    del sys.argv[1:4]
    WWW, APEX = "www." + DOMAIN, DOMAIN
    unittest.main(verbosity=2)
