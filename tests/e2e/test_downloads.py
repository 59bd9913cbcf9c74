#!/usr/bin/python3
"""What a page's downloads may do to the user's disk, and when the user is asked: the real
binary in the real engine against the stand-in service, on a virtual display, with a test
double of the desktop's notification service on a private session bus.

Usage (inside with-xvfb and service-run):
    test_downloads.py QUILLORY_BINARY NOTIFICATION_SERVICE_DOUBLE STATE_DIR DOMAIN

The test runs itself again in a mount namespace of its own, where the first run's download
folder is a small tmpfs (1100 MiB: the 1 GiB margin is what bites there). In that run the page
saves files under awkward names (the user allows the downloads past the first few), six at
once under one name, then an endless download in a frame, a download declaring a terabyte,
and one small file after those. In the second run the page starts 100 downloads by script in
one go; the user refuses when asked, then clicks a download link.
"""
import json
import os
import re
import subprocess
import sys
import threading
import time
import unittest

import clientlib

BINARY = SERVICE = STATE = DOMAIN = None
WWW = None
MIB = 1 << 20
GIB = 1 << 30
SMALL_FS = 1100 * MIB

# Suggested name, saved name.
NAMES = [
    # 244 bytes: the engine writes "<name>.wkdownload" until done, and that has to fit in 255.
    ("a" * 300 + ".txt", "a" * 240 + ".txt"),
    ("é" * 150 + ".txt", "é" * 120 + ".txt"),
    ("line\u2028break.txt", "line_break.txt"),
    ("para\u2029graph.txt", "para_graph.txt"),
    ("zero\u200bwidth\u2066isolate.txt", "zero_width_isolate.txt"),
    ("txt.\u202eexe", "txt._exe"),
    ("soft\u00adhyphen.txt", "soft_hyphen.txt"),
]
SAME = ["same.txt"] + [f"same ({n}).txt" for n in range(1, 6)]

COMMON = """
const report = (name, value) => fetch("/report?run={run}&name=" + encodeURIComponent(name) + "&value=" +
  encodeURIComponent(JSON.stringify(value)), {{cache: "no-store"}});
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
const until = async (file) => {{
  while ((await fetch("/control/" + file, {{cache: "no-store"}}).then((r) => r.text())).trim() !== "go") await sleep(200);
}};
// Each its own address: a second click on one address before the first download began would
// replace it, as a navigation does.
let saves = 0;
const save = (name) => {{
  const a = document.createElement("a");
  a.href = "/files/data.txt?" + saves++;
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
}};
const frame = (src) => {{
  const f = document.createElement("iframe");
  f.src = src;
  document.body.append(f);
}};
"""

SMALL_PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>downloads</title></head><body>
<script>
{common}
(async () => {{
  for (const name of {names}) {{ save(name); await sleep(300); }}
  for (let i = 0; i < 6; i++) {{ save("same.txt"); await sleep(5); }}
  await until("endless.txt");
  frame("/endless");
  await until("huge.txt");
  frame("/huge");
  await until("after.txt");
  save("after.txt");
  await report("alive", true);
  await until("close.txt");
  window.close();
}})();
</script></body></html>
"""

BURST_PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>downloads</title>
<style>body {{ margin: 0; }} a {{ position: fixed; left: 0; top: 0; width: 300px; height: 150px; display: block;
  background: #06c; }}</style></head><body>
<a id="mine" href="/files/mine.txt" download="mine.txt">mine</a>
<script>
{common}
(async () => {{
  // 100 in about a second.
  for (let i = 0; i < 100; i++) {{ save("burst-" + i + ".txt"); await sleep(10); }}
  await report("started", true);
  await until("close.txt");
  window.close();
}})();
</script></body></html>
"""


def write(path, text):
    clientlib.write(path, text)


def windows_named(pattern):
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", pattern],
                         capture_output=True, text=True).stdout.split()
    return [int(w) for w in out]


def reports(run):
    found = {}
    for r in clientlib.requests(STATE):
        if r["host"] == WWW and r["path"] == "/report":
            query = dict(p.split("=", 1) for p in r["target"].split("?", 1)[1].split("&"))
            if query["run"] == run:
                found[query["name"]] = True
    return found


def press_in(window, keys):
    subprocess.run(["xdotool", "windowfocus", "--sync", str(window)], check=True, timeout=10)
    time.sleep(0.3)
    subprocess.run(["xdotool", "key", keys], check=True)


class SpaceWatcher:
    """The least free space the download folder's filesystem had, looked at every few ms."""

    def __init__(self, folder):
        self.folder = folder
        self.least = None
        self.running = True
        self.thread = threading.Thread(target=self._watch, daemon=True)
        self.thread.start()

    def _watch(self):
        while self.running:
            st = os.statvfs(self.folder)
            free = st.f_bavail * st.f_frsize
            self.least = free if self.least is None else min(self.least, free)
            time.sleep(0.002)

    def stop(self):
        self.running = False
        self.thread.join()


def start_client(run, page, home, bus):
    write(os.path.join(STATE, "pages", WWW, f"{run}.html"), page)
    write(os.path.join(STATE, "routes.json"), json.dumps({"redirects": {f"{WWW}/login": f"https://{WWW}/{run}.html"}}))
    write(os.path.join(home, ".config", "user-dirs.dirs"), 'XDG_DOWNLOAD_DIR="$HOME/Downloads"\n')
    env = clientlib.client_env(data_home=os.path.join(STATE, f"data-{run}"), HOME=home,
                               XDG_CONFIG_HOME=os.path.join(home, ".config"),
                               DBUS_SESSION_BUS_ADDRESS=bus.address, NO_AT_BRIDGE="1")
    return subprocess.Popen([BINARY], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            stdin=subprocess.DEVNULL, text=True)


def finish(proc, run):
    write(os.path.join(STATE, "pages", WWW, "control", "close.txt"), "go")
    try:
        code = proc.wait(timeout=30)
    except subprocess.TimeoutExpired:
        code = None  # did not end: the tests that look at the exit say so
    finally:
        if proc.poll() is None:
            proc.kill()
    out, err = proc.communicate(timeout=20)
    return code, out, err


def listing(folder):
    return sorted(os.listdir(folder)) if os.path.isdir(folder) else []


class Downloads(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        open(os.path.join(STATE, "requests.jsonl"), "w").close()
        subprocess.run(["rm", "-rf", os.path.join(STATE, "small-home"), os.path.join(STATE, "burst-home"),
                        os.path.join(STATE, "data-small"), os.path.join(STATE, "data-burst")], check=True)
        write(os.path.join(STATE, "pages", WWW, "files", "data.txt"), "some data\n")
        write(os.path.join(STATE, "pages", WWW, "files", "mine.txt"), "the user's own\n")
        question = f"^{re.escape(WWW)} wants to download several files$"
        control = os.path.join(STATE, "pages", WWW, "control")

        # The first run, into a small filesystem.
        cls.small = os.path.join(STATE, "small-home", "Downloads")
        os.makedirs(cls.small)
        subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={SMALL_FS},mode=0700", "tmpfs", cls.small], check=True)
        for step in ("endless", "huge", "after", "close"):
            write(os.path.join(control, f"{step}.txt"), "wait")
        watcher = SpaceWatcher(cls.small)
        page = SMALL_PAGE.format(common=COMMON.format(run="small"), names=json.dumps([n for n, _ in NAMES]))
        try:
            with clientlib.NotificationService(SERVICE) as bus:
                proc = start_client("small", page, os.path.join(STATE, "small-home"), bus)
                try:
                    # Past the first few names the user is asked, and allows.
                    asked = clientlib.wait_until(lambda: windows_named(question), 30)
                    cls.small_asked = bool(asked)
                    if asked:
                        press_in(asked[0], "alt+a")
                    expected = len(NAMES) + len(SAME)
                    clientlib.wait_until(lambda: len(listing(cls.small)) >= expected, 30)
                    time.sleep(1.0)
                    cls.named = listing(cls.small)
                    cls.contents = {}
                    for name in cls.named:
                        with open(os.path.join(cls.small, name), encoding="utf-8") as f:
                            cls.contents[name] = f.read()
                    write(os.path.join(control, "endless.txt"), "go")
                    cls.stopped = clientlib.wait_until(lambda: "Download stopped" in bus.summaries(), 60)
                    time.sleep(1.0)
                    cls.after_endless = listing(cls.small)
                    write(os.path.join(control, "huge.txt"), "go")
                    cls.not_started = clientlib.wait_until(lambda: "Download not started" in bus.summaries(), 30)
                    time.sleep(1.0)
                    cls.after_huge = listing(cls.small)
                    write(os.path.join(control, "after.txt"), "go")
                    cls.alive = clientlib.wait_until(lambda: "alive" in reports("small"), 30)
                    clientlib.wait_until(lambda: "after.txt" in listing(cls.small), 10)
                    cls.final = listing(cls.small)
                    cls.notifications = bus.summaries()
                    cls.small_windows = windows_named(question)
                finally:
                    cls.small_code, _, cls.small_err = finish(proc, "small")
        finally:
            watcher.stop()
            cls.least_free = watcher.least
            subprocess.run(["umount", cls.small], check=False)

        # The second run: a burst of downloads by script, and one the user clicks for.
        write(os.path.join(control, "close.txt"), "wait")
        cls.burst = os.path.join(STATE, "burst-home", "Downloads")
        with clientlib.NotificationService(SERVICE) as bus:
            proc = start_client("burst", BURST_PAGE.format(common=COMMON.format(run="burst")),
                                os.path.join(STATE, "burst-home"), bus)
            try:
                seen = set()
                first = clientlib.wait_until(lambda: windows_named(question), 30)
                seen.update(first)
                clientlib.wait_until(lambda: "started" in reports("burst"), 30)
                time.sleep(1.0)
                if first:
                    press_in(first[0], "alt+d")
                # Any further question would show within these seconds.
                deadline = time.monotonic() + 4
                while time.monotonic() < deadline:
                    seen.update(windows_named(question))
                    time.sleep(0.1)
                cls.questions = len(seen)
                cls.burst_saved = listing(cls.burst)
                main = clientlib.find_windows("Quillory", timeout=10)
                if main:
                    subprocess.run(["xdotool", "mousemove", "--window", str(main[0]), "150", "75", "click", "1"],
                                   check=True)
                clientlib.wait_until(lambda: "mine.txt" in listing(cls.burst), 15)
                time.sleep(1.0)
                cls.after_click = listing(cls.burst)
                cls.questions_after_click = len(windows_named(question))
            finally:
                cls.burst_code, _, cls.burst_err = finish(proc, "burst")
        stores = [os.path.join(d, "permission-answers") for d, _, files in os.walk(os.path.join(STATE, "data-burst"))
                  if "permission-answers" in files]
        cls.store = ""
        if stores:
            with open(stores[0], encoding="utf-8") as f:
                cls.store = f.read()
        if os.environ.get("QUILLORY_E2E_DEBUG"):
            print(f"least free: {cls.least_free}\nsmall run:\n{cls.small_err}\nburst run:\n{cls.burst_err}",
                  file=sys.stderr)

    def test_names_are_shortened_and_cleaned_and_one_name_six_times_gives_six_files(self):
        self.assertTrue(self.small_asked, "the user was asked past the first few")
        self.assertEqual(self.named, sorted([saved for _, saved in NAMES] + SAME))
        for name in self.named:
            self.assertLessEqual(len(name.encode()), 255)
            self.assertEqual(self.contents[name], "some data\n", name)

    def test_an_endless_download_is_stopped_before_the_margin_and_removed(self):
        self.assertTrue(self.stopped, self.notifications)
        self.assertEqual(self.after_endless, self.named, "the partial file is removed")
        self.assertIsNotNone(self.least_free)
        self.assertGreaterEqual(self.least_free, GIB, f"least free: {self.least_free / MIB:.1f} MiB")
        self.assertIn("endless.bin", self.small_err)

    def test_a_download_larger_than_the_free_space_is_not_started(self):
        self.assertTrue(self.not_started, self.notifications)
        self.assertEqual(self.after_huge, self.named)

    def test_the_client_goes_on_after_the_disk_guard_stopped_downloads(self):
        self.assertTrue(self.alive)
        self.assertEqual(self.final, sorted(self.named + ["after.txt"]))
        self.assertEqual(self.notifications.count("Download stopped"), 1, self.notifications)
        self.assertEqual(self.small_code, 0, self.small_err)

    def test_a_burst_by_script_saves_three_and_asks_once(self):
        self.assertEqual(self.questions, 1)
        self.assertEqual(len(self.burst_saved), 3, self.burst_saved)
        self.assertTrue(all(re.fullmatch(r"burst-\d+\.txt", n) for n in self.burst_saved), self.burst_saved)
        self.assertIn(f"deny\tdownloads\thttps://{WWW}\n", self.store)

    def test_a_download_the_user_clicks_for_is_never_asked_about(self):
        self.assertEqual(self.after_click, sorted(self.burst_saved + ["mine.txt"]))
        self.assertEqual(self.questions_after_click, 0)
        self.assertEqual(self.burst_code, 0, self.burst_err)


if __name__ == "__main__":
    BINARY, SERVICE, STATE, DOMAIN = sys.argv[1:5]
    if os.environ.get("QUILLORY_DOWNLOADS_MOUNTS") != "own":
        # A mount namespace of the test's own, so that its small filesystem is nobody else's.
        own = ["unshare", "--mount", "--propagation", "private"]
        if os.geteuid() != 0:
            own[1:1] = ["--user", "--map-root-user"]
        os.environ["QUILLORY_DOWNLOADS_MOUNTS"] = "own"
        os.execvp(own[0], own + [sys.executable] + sys.argv)
    del sys.argv[1:5]
    WWW = "www." + DOMAIN
    unittest.main()
