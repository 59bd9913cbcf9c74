#!/usr/bin/python3
"""The browser's keys in the Linux client: the real binary in the real engine against the
stand-in service, on a virtual display.

Usage (inside with-xvfb and service-run): test_browser_keys.py QUILLORY_BINARY STATE_DIR DOMAIN

One run of the client, one step after the other: reloads (F5, Ctrl+R, and Ctrl+Shift+R and
Shift+F5 past the cache), the find bar, the print dialog,
history by keys and by the mouse's side buttons, and a page that keeps F5 for itself.
"""
import json
import os
import re
import shutil
import subprocess
import sys
import threading
import time
import unittest
from urllib.parse import parse_qs, urlsplit

import clientlib

BINARY = STATE = DOMAIN = None
WWW = None

PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>{name}</title></head>
<body style="font: 24px sans-serif; background: #fff">
<p>A kumquat is small. Kumquat trees grow slowly. We ate one kumquat.</p>
<script>
const report = (name, value) => fetch("/report?page={name}&name=" + name + "&value=" + encodeURIComponent(value),
                                      {{cache: "no-store"}});
addEventListener("pageshow", () => report("shown", location.pathname));
addEventListener("keydown", (event) => {{
  report("key", event.key);
  {cancel}
  if (event.key === "n") location.assign("/second.html");
  if (event.key === "c") location.assign("/cancel.html");
}});
</script></body></html>
"""

CANCEL_F5 = 'if (event.key === "F5") event.preventDefault();'


class Client:
    """The client, with its output collected line by line as it runs (GLib writes the
    program's debug messages to standard output)."""

    def __init__(self):
        env = clientlib.client_env(data_home=os.path.join(STATE, "data"), XDG_CACHE_HOME=os.path.join(STATE, "cache"),
                                   G_MESSAGES_DEBUG="Quillory", NO_AT_BRIDGE="1")
        self.proc = subprocess.Popen([BINARY], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                     stdin=subprocess.DEVNULL, text=True)
        self.lines = []
        self.errors = []
        threading.Thread(target=self._read, args=(self.proc.stdout, self.lines), daemon=True).start()
        threading.Thread(target=self._read, args=(self.proc.stderr, self.errors), daemon=True).start()

    @staticmethod
    def _read(stream, lines):
        for line in stream:
            lines.append(line.rstrip("\n"))

    def wait_for_line(self, text, timeout=15):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if any(line.endswith(text) for line in self.lines):
                return True
            time.sleep(0.1)
        return False


def page_requests(path):
    return [r for r in clientlib.requests(STATE) if r["host"] == WWW and r["path"] == path and r["method"] == "GET"]


def reports(name):
    """The (page, value) of each report of that name, in the order the stand-in got them."""
    found = []
    for r in clientlib.requests(STATE):
        if r["host"] == WWW and r["path"] == "/report":
            query = parse_qs(urlsplit(r["target"]).query, keep_blank_values=True)
            if query["name"][0] == name:
                found.append((query["page"][0], query["value"][0]))
    return found


def wait(condition, timeout=15):
    return clientlib.wait_until(condition, timeout)


def key(keys):
    subprocess.run(["xdotool", "key", "--delay", "50", keys], check=True, timeout=10)


def reload_with(keys, path):
    """Presses the keys and returns the new requests for the page that followed."""
    before = len(page_requests(path))
    key(keys)
    wait(lambda: len(page_requests(path)) > before)
    time.sleep(0.5)  # a second request would show up meanwhile
    return page_requests(path)[before:]


def shown_after(action, count_before):
    action()
    wait(lambda: len(reports("shown")) > count_before)
    shown = reports("shown")
    return shown[-1][1] if len(shown) > count_before else None


def cache_headers(request):
    """What the request says about the cache: "no-cache" asks past every cache on the way."""
    return sorted((k.lower(), v) for k, v in request["headers"].items()
                  if k.lower() in ("cache-control", "pragma", "if-none-match", "if-modified-since"))


class BrowserKeys(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        open(os.path.join(STATE, "requests.jsonl"), "w").close()
        for folder in ("data", "cache"):
            shutil.rmtree(os.path.join(STATE, folder), ignore_errors=True)
        pages = os.path.join(STATE, "pages", WWW)
        for name, cancel in (("keys", ""), ("second", ""), ("cancel", CANCEL_F5)):
            clientlib.write(os.path.join(pages, f"{name}.html"), PAGE.format(name=name, cancel=cancel))
        clientlib.write(os.path.join(STATE, "routes.json"), json.dumps({
            "redirects": {f"{WWW}/login": f"https://{WWW}/keys.html"},
        }))
        client = cls.client = Client()
        try:
            windows = clientlib.find_windows("Quillory")
            cls.window = main = windows[0] if windows else None
            if main is None:
                return
            wait(lambda: reports("shown"))
            subprocess.run(["xdotool", "windowfocus", "--sync", str(main)], check=True, timeout=10)
            subprocess.run(["xdotool", "mousemove", "--window", str(main), "400", "300", "click", "1"], check=True)
            time.sleep(0.5)

            cls.f5 = reload_with("F5", "/keys.html")
            cls.ctrl_r = reload_with("ctrl+r", "/keys.html")
            cls.hard = reload_with("ctrl+shift+r", "/keys.html")
            cls.shift_f5 = reload_with("shift+F5", "/keys.html")

            # Find: what is typed goes to the bar, not to the page; Esc gives the page its keys back.
            key("ctrl+f")  # the page sees it first, and leaves it alone
            time.sleep(0.5)
            keys_before = len(reports("key"))
            subprocess.run(["xdotool", "type", "--delay", "60", "kumquat"], check=True, timeout=20)
            cls.counted = client.wait_for_line("find bar: 3 matches")
            key("Return")
            key("shift+Return")
            key("F3")
            cls.keys_while_finding = reports("key")[keys_before:]
            key("Escape")
            time.sleep(0.3)
            key("x")
            cls.key_after_find = wait(lambda: [v for _, v in reports("key")[keys_before:] if v == "x"])

            # Print: the dialog on the window; Esc closes it.
            key("ctrl+p")
            cls.print_dialog = wait(lambda: clientlib.find_windows("Print", timeout=0.5), timeout=30)
            if cls.print_dialog:
                subprocess.run(["xdotool", "windowfocus", "--sync", str(cls.print_dialog[0])], timeout=10)
                key("Escape")
            cls.print_dialog_left = wait(lambda: not clientlib.find_windows("Print", timeout=0.2), timeout=15)
            cls.alive_after_print = client.proc.poll() is None
            subprocess.run(["xdotool", "windowfocus", "--sync", str(main)], timeout=10)
            subprocess.run(["xdotool", "mousemove", "--window", str(main), "400", "300", "click", "1"], check=True)
            time.sleep(0.3)

            # History, by keys and by the mouse's side buttons.
            cls.history = []
            for step in ("n", "alt+Left", "alt+Right", "button 8", "button 9"):
                def act(step=step):
                    if step.startswith("button"):
                        subprocess.run(["xdotool", "click", step.split()[1]], check=True, timeout=10)
                    else:
                        key(step)
                cls.history.append(shown_after(act, len(reports("shown"))))
                time.sleep(0.3)

            # A page that keeps F5 for itself.
            cls.on_cancel_page = shown_after(lambda: key("c"), len(reports("shown")))
            before = len(page_requests("/cancel.html"))
            key("F5")
            cls.f5_seen_by_page = wait(lambda: ("cancel", "F5") in reports("key"))
            time.sleep(2)
            cls.cancelled_reloads = page_requests("/cancel.html")[before:]
            cls.ctrl_r_on_cancel_page = reload_with("ctrl+r", "/cancel.html")

            # Not a key, but this run's window: its icon at every size of the icon group.
            icons = subprocess.run(["xprop", "-len", "100000000", "-id", str(main), "_NET_WM_ICON"], capture_output=True, text=True).stdout
            cls.icon_sizes = sorted({int(w) for w, h in re.findall(r"Icon \((\d+) x (\d+)\)", icons) if w == h})
        finally:
            if cls.window is not None and client.proc.poll() is None:
                clientlib.close(cls.window)
            try:
                cls.exit_code = client.proc.wait(timeout=30)
            finally:
                if client.proc.poll() is None:
                    client.proc.kill()
            cls.stderr = "\n".join(client.errors)

    def setUp(self):
        self.assertIsNotNone(self.window, "no window: " + "\n".join(self.client.errors))

    def test_f5_and_ctrl_r_fetch_the_page_again(self):
        for name, requests in (("F5", self.f5), ("Ctrl+R", self.ctrl_r)):
            with self.subTest(name):
                self.assertEqual(len(requests), 1, requests)
                self.assertEqual(cache_headers(requests[0]), [], "an ordinary reload may use the cache")

    def test_reload_past_the_cache_sends_no_conditional_request(self):
        for name, requests in (("Ctrl+Shift+R", self.hard), ("Shift+F5", self.shift_f5)):
            with self.subTest(name):
                self.assertEqual(len(requests), 1, requests)
                self.assertEqual(cache_headers(requests[0]), [("cache-control", "no-cache"), ("pragma", "no-cache")],
                                 "past the cache, and nothing conditional")

    def test_find_bar_counts_the_matches_and_gives_the_keys_back_on_escape(self):
        self.assertTrue(self.counted, self.stderr)
        self.assertEqual(self.keys_while_finding, [], "the bar, not the page, took the typing")
        self.assertTrue(self.key_after_find, "after Esc the page has the keyboard again")

    def test_print_opens_the_dialog_and_escape_closes_it(self):
        self.assertTrue(self.print_dialog, self.stderr)
        self.assertTrue(self.print_dialog_left)
        self.assertTrue(self.alive_after_print)

    def test_history_keys_and_mouse_buttons_go_back_and_forward(self):
        self.assertEqual(self.history, ["/second.html", "/keys.html", "/second.html", "/keys.html", "/second.html"])

    def test_a_page_that_cancels_f5_keeps_it(self):
        self.assertEqual(self.on_cancel_page, "/cancel.html")
        self.assertTrue(self.f5_seen_by_page)
        self.assertEqual(self.cancelled_reloads, [])
        self.assertEqual(len(self.ctrl_r_on_cancel_page), 1, "keys the page leaves alone still work there")

    def test_the_engine_cache_is_under_the_users_cache_folder(self):
        cache = os.path.join(STATE, "cache", "app.quillory.desktop")
        self.assertTrue(os.path.isdir(cache) and os.listdir(cache), "the engine wrote its cache there")
        data = os.path.join(STATE, "data", "app.quillory.desktop")
        self.assertTrue(os.path.isdir(data))
        self.assertNotIn("cache", os.listdir(data), "and not into the data folder")

    def test_the_window_offers_its_icon_at_every_size(self):
        self.assertEqual(self.icon_sizes, [16, 24, 32, 48, 64, 256])

    def test_the_client_ends_normally(self):
        self.assertEqual(self.exit_code, 0, self.stderr)


if __name__ == "__main__":
    BINARY, STATE, DOMAIN = sys.argv[1:4]
    del sys.argv[1:4]
    WWW = "www." + DOMAIN
    unittest.main()
