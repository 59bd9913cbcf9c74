#!/usr/bin/python3
"""What the page may ask the user for, and what it may use: the real binary in the real engine
against the stand-in service, on a virtual display, with a test double of the desktop's
notification service on a private session bus.

Usage (inside with-xvfb and service-run):
    test_permissions.py QUILLORY_BINARY NOTIFICATION_SERVICE_DOUBLE STATE_DIR DOMAIN

Four runs of the client. In the first (English locale) the page finds calls and media, asks to
send notifications (the user allows), asks again (no question this time), asks for the
location (the user refuses) and again, shows a notification that the user clicks, shows one
while another window has the focus, and gets misspelt words typed into a text field. The
second run (C locale, its own data folder) asks to send notifications and is refused, asks
again, and gets the same words typed. The third run starts on the first run's data folder and
finds the answers given there; the fourth on a data folder whose store is damaged. A fifth
run's page asks for the location on one of the service's hosts and moves to the other while the
question is up (the user allows); there it asks too: the user closes that question with Escape,
is asked again, and presses Enter.
"""
import glob
import json
import os
import re
import shutil
import subprocess
import sys
import time
import unittest
from urllib.parse import parse_qs, urlsplit

import clientlib

BINARY = SERVICE = STATE = DOMAIN = None
WWW = APEX = None

MISSPELT = "Thiss sentense iss wrongg "

PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>permissions</title>
<style>
  body {{ margin: 0; background: #fff; }}
  button {{ position: fixed; left: 0; top: 0; width: 300px; height: 150px; }}
  textarea {{ position: fixed; left: 20px; top: 200px; width: 560px; height: 120px; font: 28px sans-serif;
             color: #000; background: #fff; border: 1px solid #888; caret-color: transparent; outline: none; }}
</style></head>
<body><button id="next">next</button><textarea id="field" spellcheck="true"></textarea>
<script>
const report = (name, value) => fetch("/report?run={run}&name=" + encodeURIComponent(name) + "&value=" +
  encodeURIComponent(JSON.stringify(value)), {{cache: "no-store"}});
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
const until = async (file) => {{
  while ((await fetch("/control/" + file, {{cache: "no-store"}}).then((r) => r.text())).trim() !== "go") await sleep(200);
}};
const query = (name) => navigator.permissions.query({{name}}).then((s) => s.state, (e) => "error " + e.name);
const where = () => new Promise((done) => navigator.geolocation.getCurrentPosition(
  () => done("position"), (e) => done("error " + e.code), {{timeout: 20000}}));
// Each press of the button (a user action, which the engine wants before it asks about
// notifications) takes the next step.
const steps = [
  async () => report("first-notification", await Notification.requestPermission()),
  async () => report("second-notification", {{answer: await Notification.requestPermission(),
                                             permission: Notification.permission, query: await query("notifications")}}),
  {more}
];
let next = 0;
document.getElementById("next").onclick = () => {{ const step = steps[next++]; if (step) step(); }};
(async () => {{
  let rtc;
  try {{
    const pc = new RTCPeerConnection();
    pc.createDataChannel("chat");
    const offer = await pc.createOffer();
    rtc = {{signalingState: pc.signalingState, offer: offer.type}};
    pc.close();
  }} catch (e) {{ rtc = {{error: String(e)}}; }}
  await report("features", {{
    peerConnection: typeof RTCPeerConnection, getUserMedia: typeof navigator.mediaDevices?.getUserMedia,
    mediaCapabilities: typeof navigator.mediaCapabilities?.decodingInfo, rtc,
    notification: typeof Notification, before: Notification.permission, queryBefore: await query("notifications"),
    unasked: await Notification.requestPermission(),
  }});
  await until("typed-{run}.txt");
  await report("typed", document.getElementById("field").value);
  await until("close-{run}.txt");
  window.close();
}})();
</script></body></html>
"""

# The first run goes on with the location and a notification the user clicks.
MORE_FIRST = """
  async () => report("first-location", await where()),
  async () => report("second-location", {answer: await where(), query: await query("geolocation")}),
  async () => {
    // Pointer lock is the engine's to give, unasked.
    const done = (how) => { report("pointer-lock", how); document.exitPointerLock(); };
    document.addEventListener("pointerlockerror", () => done("error"), {once: true});
    document.addEventListener("pointerlockchange", () => done(document.pointerLockElement ? "locked" : "unlocked"),
                              {once: true});
    try {
      const asked = document.getElementById("next").requestPointerLock();
      if (asked && asked.catch) asked.catch(() => {});
    } catch (e) { done("threw " + e.name); }
  },
  async () => {
    const shown = new Notification("Hello from the page", {body: "A new message"});
    shown.onclick = () => report("notification-clicked", true);
    report("notification-created", true);
  },
  // Later, when the user has turned to another window.
  async () => setTimeout(() => new Notification("While you were away", {body: "Another message"}), 1500),
"""

# A store with an answer that reads well, below a line that does not: the whole store is
# distrusted, so the answer is not taken.
DAMAGED_STORE = "quillory-permissions 1\nallow\tnotifications\thttps://{www}\nallow\tnotifications\n"


# Asks on the first host, then moves to the other while the question is up: the answer is the
# asking origin's, not that of whatever the window shows when the user gives it. On the other
# host, refused, it asks once more from a new document (the engine refuses the same document's
# later requests itself).
MOVING_PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>moving</title></head><body><script>
fetch("/report?run=moving&name=shown&value=" + encodeURIComponent(JSON.stringify(location.host)),
      {{cache: "no-store"}});
const again = () => {{ if (!location.search) location.assign("?again"); }};
if (location.host === "{www}") {{
  navigator.geolocation.getCurrentPosition(() => {{}}, () => {{}}, {{timeout: 60000}});
  setTimeout(() => location.assign("https://{apex}/moving.html"), 1500);
}} else {{
  navigator.geolocation.getCurrentPosition(() => {{}}, again, {{timeout: 60000}});
}}
</script></body></html>
"""


def reports(run):
    found = {}
    for r in clientlib.requests(STATE):
        if r["host"] == WWW and r["path"] == "/report":
            query = parse_qs(urlsplit(r["target"]).query)
            if query["run"][0] == run:
                found[query["name"][0]] = json.loads(query["value"][0])
    return found


def wait_for_report(run, name, timeout=30):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        found = reports(run)
        if name in found:
            return found[name]
        time.sleep(0.2)
    return None


def windows_named(pattern):
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", pattern],
                         capture_output=True, text=True).stdout.split()
    return [int(w) for w in out]


def wait_for_window(pattern, timeout=20):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        found = windows_named(pattern)
        if found:
            return found[0]
        time.sleep(0.2)
    return None


def transient_for(window):
    out = subprocess.run(["xprop", "-id", str(window), "WM_TRANSIENT_FOR"], capture_output=True, text=True).stdout
    match = re.search(r"window id # (0x[0-9a-f]+)", out)
    return int(match.group(1), 16) if match else None


def press_in(window, keys):
    """Focuses the window, puts the pointer over it and presses the keys, as a user would."""
    subprocess.run(["xdotool", "windowfocus", "--sync", str(window)], check=True, timeout=10)
    subprocess.run(["xdotool", "mousemove", "--window", str(window), "10", "10"], check=True)
    time.sleep(0.3)
    subprocess.run(["xdotool", "key", keys], check=True)


def focused_window():
    out = subprocess.run(["xdotool", "getwindowfocus"], capture_output=True, text=True).stdout.strip()
    return int(out) if out else None


def stacking_order():
    """Top-level windows from the top of the stack down, as xwininfo lists them."""
    out = subprocess.run(["xwininfo", "-root", "-children"], capture_output=True, text=True).stdout
    return [int(w, 16) for w in re.findall(r"^\s+(0x[0-9a-f]+)", out, re.M)]


def red_pixels(name, window, x, y, width, height):
    """How many clearly red pixels the window shows in the area (spelling marks are red)."""
    path = os.path.join(STATE, f"shot-{name}.ppm")
    subprocess.run(["import", "-window", str(window), "-crop", f"{width}x{height}+{x}+{y}", "+repage",
                    "-depth", "8", path],
                   check=True, timeout=30)
    with open(path, "rb") as f:
        data = f.read()
    header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", data)
    if not header:
        raise AssertionError(f"not an 8-bit picture: {data[:20]!r}")
    pixels = data[header.end():]
    return sum(1 for i in range(0, len(pixels) - 2, 3)
               if pixels[i] > 160 and pixels[i + 1] < 110 and pixels[i + 2] < 110)


def urgent(window):
    """Whether the window's WM_HINTS carry the urgency flag (XUrgencyHint, bit 8)."""
    out = subprocess.run(["xprop", "-id", str(window), "-f", "WM_HINTS", "32c", "=$0"],
                         capture_output=True, text=True).stdout
    match = re.search(r"=(\d+)", out)
    return bool(int(match.group(1)) & 256) if match else None


def store_of(data):
    """The permission store in a data home (below the application identifier's folder)."""
    found = glob.glob(os.path.join(STATE, data, "*", "permission-answers"))
    return found[0] if found else None


def start_client(run, lang, bus, data=None):
    write(os.path.join(STATE, "pages", WWW, f"{run}.html"),
          PAGE.format(run=run, more=MORE_FIRST if run == "first" else ""))
    write(os.path.join(STATE, "routes.json"), json.dumps({"redirects": {f"{WWW}/login": f"https://{WWW}/{run}.html"}}))
    # No accessibility bus: it would be started on the private bus and outlive the test.
    env = clientlib.client_env(data_home=os.path.join(STATE, data or f"data-{run}"), LANG=lang,
                               DBUS_SESSION_BUS_ADDRESS=bus.address, NO_AT_BRIDGE="1")
    for name in ("LC_ALL", "LC_MESSAGES", "LANGUAGE"):
        env.pop(name, None)
    return subprocess.Popen([BINARY], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            stdin=subprocess.DEVNULL, text=True)


def press_next(window):
    """Presses the page's button: the user action behind the page's next step."""
    subprocess.run(["xdotool", "mousemove", "--window", str(window), "150", "75", "click", "1"], check=True)


def type_and_look(run, window):
    """Types the misspelt words into the page's text field and counts the red pixels there."""
    subprocess.run(["xdotool", "windowfocus", "--sync", str(window)], check=True, timeout=10)
    subprocess.run(["xdotool", "mousemove", "--window", str(window), "300", "260", "click", "1"], check=True)
    time.sleep(0.5)
    subprocess.run(["xdotool", "type", "--delay", "40", MISSPELT], check=True, timeout=30)
    time.sleep(1.5)
    red = red_pixels(run, window, 20, 200, 564, 124)
    write(os.path.join(STATE, "pages", WWW, "control", f"typed-{run}.txt"), "go")
    return wait_for_report(run, "typed"), red


def finish(proc, run):
    write(os.path.join(STATE, "pages", WWW, "control", f"close-{run}.txt"), "go")
    try:
        code = proc.wait(timeout=30)
    finally:
        if proc.poll() is None:
            proc.kill()
    out, err = proc.communicate(timeout=20)
    return code, out, err


def write(path, text):
    clientlib.write(path, text)


def engine_has_webrtc():
    """Whether the client's WebKitGTK library carries a WebRTC backend (GStreamer's webrtcbin)."""
    libs = subprocess.run(["ldd", BINARY], capture_output=True, text=True).stdout
    webkit = re.search(r"libwebkit2gtk-4\.1\.so\S* => (\S+)", libs)
    if not webkit:
        return False
    deps = subprocess.run(["ldd", webkit.group(1)], capture_output=True, text=True).stdout
    return "libgstwebrtc" in deps


class Permissions(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        open(os.path.join(STATE, "requests.jsonl"), "w").close()
        # The answers of an earlier run of this test are kept in its data folders: start afresh.
        for data in glob.glob(os.path.join(STATE, "data-*")):
            shutil.rmtree(data)
        for run in ("first", "second", "third", "damaged"):
            for step in ("typed", "close"):
                write(os.path.join(STATE, "pages", WWW, "control", f"{step}-{run}.txt"), "wait")
        for run in ("third", "damaged"):  # nothing is typed there
            write(os.path.join(STATE, "pages", WWW, "control", f"typed-{run}.txt"), "go")
        question = f"^{re.escape(WWW)} wants to "
        with clientlib.NotificationService(SERVICE) as bus:
            # The first run: allow notifications, refuse the location, click a notification.
            proc = start_client("first", "en_US.UTF-8", bus)
            try:
                windows = clientlib.find_windows("Quillory")
                main = cls.main = windows[0] if windows else None
                cls.features = wait_for_report("first", "features")
                press_next(main)
                cls.notify_dialog = wait_for_window(question + "send notifications$")
                cls.notify_dialog_parent = transient_for(cls.notify_dialog) if cls.notify_dialog else None
                time.sleep(0.5)
                cls.first_before_answer = reports("first").get("first-notification")
                if cls.notify_dialog:
                    press_in(cls.notify_dialog, "alt+a")
                cls.first_notification = wait_for_report("first", "first-notification")
                with clientlib.MapWatcher() as quiet:
                    press_next(main)
                    cls.second_notification = wait_for_report("first", "second-notification")
                    time.sleep(0.5)
                cls.mapped_for_second = quiet.mapped

                press_next(main)
                cls.location_dialog = wait_for_window(question + "use your location$")
                if cls.location_dialog:
                    press_in(cls.location_dialog, "alt+d")
                cls.first_location = wait_for_report("first", "first-location")
                press_next(main)
                cls.second_location = wait_for_report("first", "second-location")
                cls.dialogs_left = windows_named(question)
                press_next(main)
                cls.pointer_lock = wait_for_report("first", "pointer-lock", timeout=15)
                time.sleep(0.5)

                # A notification through the desktop's service; the user clicks it while another
                # window is on top and has the focus.
                press_next(main)
                cls.shown = bus.shown()
                other_proc = subprocess.Popen(["xev", "-name", "other window", "-geometry", "300x100+0+0"],
                                              stdout=subprocess.DEVNULL)
                try:
                    cls.other_window = wait_for_window("^other window$")
                    if cls.other_window:
                        subprocess.run(["xdotool", "windowfocus", "--sync", str(cls.other_window)], timeout=10)
                    cls.focus_before_click = focused_window()
                    cls.stack_before_click = stacking_order()
                    if cls.shown:
                        bus.click(int(cls.shown[0].split()[1]))
                    cls.clicked = wait_for_report("first", "notification-clicked", timeout=15)
                    time.sleep(0.5)
                    cls.focus_after_click = focused_window()
                    cls.stack_after_click = stacking_order()
                finally:
                    other_proc.terminate()
                    other_proc.wait(timeout=10)

                # A notification while another window has the focus marks the window as urgent,
                # until the user turns back to it.
                cls.urgent_before = urgent(main)
                press_next(main)
                other_proc = subprocess.Popen(["xev", "-name", "away window", "-geometry", "300x100+0+0"],
                                              stdout=subprocess.DEVNULL)
                try:
                    away = wait_for_window("^away window$")
                    if away:
                        subprocess.run(["xdotool", "windowfocus", "--sync", str(away)], timeout=10)
                    deadline = time.monotonic() + 15
                    while len(bus.shown()) < 2 and time.monotonic() < deadline:
                        time.sleep(0.2)
                    cls.shown_later = bus.shown()
                    time.sleep(0.5)
                    cls.urgent_while_away = urgent(main)
                    subprocess.run(["xdotool", "windowfocus", "--sync", str(main)], timeout=10)
                    time.sleep(0.5)
                    cls.urgent_after_focus = urgent(main)
                finally:
                    other_proc.terminate()
                    other_proc.wait(timeout=10)

                cls.typed_first, cls.red_first = type_and_look("first", main) if main else (None, None)
            finally:
                cls.exit_first, cls.stdout_first, cls.stderr_first = finish(proc, "first")

            # The second run: refuse notifications; no language is named by the C locale.
            proc = start_client("second", "C", bus)
            try:
                windows = clientlib.find_windows("Quillory")
                main = windows[0] if windows else None
                wait_for_report("second", "features")
                press_next(main)
                cls.deny_dialog = wait_for_window(question + "send notifications$")
                if cls.deny_dialog:
                    press_in(cls.deny_dialog, "alt+d")
                cls.denied_first = wait_for_report("second", "first-notification")
                with clientlib.MapWatcher() as quiet:
                    press_next(main)
                    cls.denied_second = wait_for_report("second", "second-notification")
                    time.sleep(0.5)
                cls.mapped_for_denied_second = quiet.mapped
                cls.typed_second, cls.red_second = type_and_look("second", main) if main else (None, None)
            finally:
                cls.exit_second, _, cls.stderr_second = finish(proc, "second")

            # The third run, on the first run's data folder: the answers given there hold.
            cls.store_after_first = None
            if store_of("data-first"):
                with open(store_of("data-first"), encoding="utf-8") as f:
                    cls.store_after_first = f.read()
            proc = start_client("third", "C", bus, data="data-first")
            try:
                cls.third_windows = clientlib.find_windows("Quillory")
                with clientlib.MapWatcher() as quiet:
                    cls.remembered = wait_for_report("third", "features")
                    time.sleep(0.5)
                cls.mapped_in_third = quiet.mapped
            finally:
                cls.exit_third, _, cls.stderr_third = finish(proc, "third")

            # The fourth, on a damaged store: asked again, and the store is written anew.
            first_store = store_of("data-first")
            identifier = os.path.basename(os.path.dirname(first_store)) if first_store else "app.quillory.desktop"
            damaged_folder = os.path.join(STATE, "data-damaged", identifier)
            os.makedirs(damaged_folder, exist_ok=True)
            cls.damaged_path = os.path.join(damaged_folder, "permission-answers")
            write(cls.damaged_path, DAMAGED_STORE.format(www=WWW))
            proc = start_client("damaged", "C", bus, data="data-damaged")
            try:
                windows = clientlib.find_windows("Quillory")
                main = windows[0] if windows else None
                cls.damaged_features = wait_for_report("damaged", "features")
                press_next(main)
                cls.damaged_dialog = wait_for_window(question + "send notifications$")
                if cls.damaged_dialog:
                    press_in(cls.damaged_dialog, "alt+a")
                cls.damaged_answer = wait_for_report("damaged", "first-notification")
            finally:
                cls.exit_damaged, _, cls.stderr_damaged = finish(proc, "damaged")

    def test_media_streams_and_capabilities_exist(self):
        features = self.features
        self.assertIsNotNone(features, self.stderr_first)
        self.assertEqual(features["getUserMedia"], "function")
        self.assertEqual(features["mediaCapabilities"], "function")

    def test_calls_exist_where_the_engine_has_them(self):
        if not engine_has_webrtc():
            self.skipTest("this WebKitGTK is built without a WebRTC backend (its library links no "
                          "GStreamer WebRTC): RTCPeerConnection cannot exist, whatever the settings")
        self.assertEqual(self.features["peerConnection"], "function")
        self.assertEqual(self.features["rtc"], {"signalingState": "have-local-offer", "offer": "offer"})

    def test_a_notification_request_asks_the_user_in_a_dialog_on_the_window(self):
        self.assertEqual((self.features["before"], self.features["queryBefore"]), ("default", "prompt"))
        self.assertEqual(self.features["unasked"], "denied", "the engine refuses, unasked, without a user action")
        self.assertIsNotNone(self.notify_dialog, "a dialog asking to send notifications")
        self.assertEqual(self.notify_dialog_parent, self.main, "the dialog belongs to the window")
        self.assertIsNone(self.first_before_answer, "the page waits for the answer")

    def test_allow_grants_and_the_second_request_is_not_asked_again(self):
        self.assertEqual(self.first_notification, "granted")
        self.assertEqual(self.second_notification, {"answer": "granted", "permission": "granted", "query": "granted"})
        self.assertEqual(self.mapped_for_second, [], "no other dialog was shown for the second request")

    def test_deny_refuses_and_the_second_request_is_not_asked_again(self):
        self.assertIsNotNone(self.deny_dialog, self.stderr_second)
        self.assertEqual(self.denied_first, "denied")
        self.assertEqual(self.denied_second["answer"], "denied")
        self.assertEqual(self.denied_second["query"], "denied")
        self.assertEqual(self.mapped_for_denied_second, [], "no other dialog was shown for the second request")

    def test_refused_location_stays_refused_for_the_run(self):
        self.assertIsNotNone(self.location_dialog)
        self.assertEqual(self.first_location, "error 1")  # PERMISSION_DENIED
        self.assertEqual(self.second_location, {"answer": "error 1", "query": "denied"})
        self.assertEqual(self.dialogs_left, [], "every dialog went away with its answer")

    def test_pointer_lock_is_left_to_the_engine(self):
        self.assertEqual(self.pointer_lock, "locked")
        self.assertNotIn("not offered", self.stderr_first)

    def test_notifications_go_to_the_desktop_service_and_a_click_raises_the_window(self):
        self.assertEqual(len(self.shown), 1, self.shown)
        fields = self.shown[0].split(" ", 2)[2].split("\t")
        self.assertEqual(fields[1:3], ["Hello from the page", "A new message"])
        self.assertIsNotNone(self.other_window)
        self.assertEqual(self.focus_before_click, self.other_window)
        self.assertEqual(self.clicked, True, "the page heard the click")
        self.assertEqual(self.focus_after_click, self.main)
        before, after = self.stack_before_click, self.stack_after_click
        self.assertLess(before.index(self.other_window), before.index(self.main), "the other window was on top")
        self.assertLess(after.index(self.main), after.index(self.other_window), "the window is on top now")

    def test_misspelt_words_are_marked_in_the_users_language_only(self):
        self.assertEqual(self.typed_first, MISSPELT)
        self.assertEqual(self.typed_second, MISSPELT)
        self.assertGreater(self.red_first, 50, "English misspellings are marked under an English locale")
        self.assertEqual(self.red_second, 0, "no language is named by the C locale")

    def test_notifications_carry_the_desktop_entry(self):
        self.assertGreaterEqual(len(self.shown), 1)
        fields = self.shown[0].split(" ", 2)[2].split("\t")
        self.assertEqual(fields[4], "app.quillory.desktop", self.shown[0])

    def test_a_notification_while_away_marks_the_window_urgent_until_it_is_focused(self):
        self.assertEqual(len(self.shown_later), 2, self.shown_later)
        self.assertIn("While you were away", self.shown_later[1])
        self.assertFalse(self.urgent_before)
        self.assertTrue(self.urgent_while_away)
        self.assertFalse(self.urgent_after_focus)

    def test_answers_are_stored_per_origin_and_kind(self):
        self.assertIsNotNone(self.store_after_first)
        lines = self.store_after_first.splitlines()
        self.assertEqual(lines[0], "quillory-permissions 1")
        self.assertIn(f"allow\tnotifications\thttps://{WWW}", lines)
        self.assertIn(f"deny\tlocation\thttps://{WWW}", lines)

    def test_the_next_run_knows_the_answers_without_asking(self):
        features = self.remembered
        self.assertIsNotNone(features, self.stderr_third)
        self.assertEqual((features["before"], features["queryBefore"]), ("granted", "granted"))
        self.assertEqual(self.mapped_in_third, [], "no dialog was shown")

    def test_a_damaged_store_grants_nothing_and_asks_again(self):
        self.assertIsNotNone(self.damaged_features, self.stderr_damaged)
        self.assertEqual(self.damaged_features["before"], "default", "the well-formed line is not taken")
        self.assertIn("cannot be used (line 3: not three fields separated by tabs)", self.stderr_damaged)
        self.assertIsNotNone(self.damaged_dialog, "the question is asked again")
        self.assertEqual(self.damaged_answer, "granted")
        with open(self.damaged_path + ".damaged", encoding="utf-8") as f:
            self.assertEqual(f.read(), DAMAGED_STORE.format(www=WWW), "the damaged store is kept aside")
        with open(self.damaged_path, encoding="utf-8") as f:
            self.assertIn(f"allow\tnotifications\thttps://{WWW}", f.read().splitlines())

    def test_every_run_ends_normally(self):
        self.assertEqual(self.exit_first, 0, self.stderr_first)
        self.assertEqual(self.exit_second, 0, self.stderr_second)
        self.assertEqual(self.exit_third, 0, self.stderr_third)
        self.assertEqual(self.exit_damaged, 0, self.stderr_damaged)


class LocationQuestions(unittest.TestCase):
    """A question answered after the page moved to the service's other host, one closed with
    Escape (asked again), and one answered with Enter (refused)."""

    @classmethod
    def setUpClass(cls):
        open(os.path.join(STATE, "requests.jsonl"), "w").close()
        shutil.rmtree(os.path.join(STATE, "data-moving"), ignore_errors=True)
        for host in (WWW, APEX):
            write(os.path.join(STATE, "pages", host, "moving.html"), MOVING_PAGE.format(www=WWW, apex=APEX))
        write(os.path.join(STATE, "routes.json"), json.dumps({"redirects": {f"{WWW}/login": f"https://{WWW}/moving.html"}}))
        cls.window = cls.dialog = cls.closed = cls.asked_again = None
        with clientlib.NotificationService(SERVICE) as bus:
            env = clientlib.client_env(data_home=os.path.join(STATE, "data-moving"), LANG="C",
                                       DBUS_SESSION_BUS_ADDRESS=bus.address, NO_AT_BRIDGE="1")
            proc = subprocess.Popen([BINARY], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                    stdin=subprocess.DEVNULL, text=True)
            try:
                windows = clientlib.find_windows("Quillory")
                cls.window = windows[0] if windows else None
                cls.dialog = wait_for_window(f"^{re.escape(WWW)} wants to use your location$")
                deadline = time.monotonic() + 20
                cls.moved = False
                while not cls.moved and time.monotonic() < deadline:
                    cls.moved = any(r["host"] == APEX and r["path"] == "/report" for r in clientlib.requests(STATE))
                    time.sleep(0.2)
                if cls.dialog:
                    press_in(cls.dialog, "alt+a")
                # The other host's question, closed without an answer, then asked again.
                apex_question = f"^{re.escape(APEX)} wants to use your location$"
                cls.closed = wait_for_window(apex_question)
                if cls.closed:
                    press_in(cls.closed, "Escape")
                    deadline = time.monotonic() + 20
                    while time.monotonic() < deadline and cls.closed in windows_named(apex_question):
                        time.sleep(0.2)
                    cls.asked_again = wait_for_window(apex_question)
                if cls.asked_again and cls.asked_again != cls.closed:
                    press_in(cls.asked_again, "Return")
                time.sleep(1)
            finally:
                if cls.window:
                    clientlib.close(cls.window)
                try:
                    proc.wait(timeout=20)
                finally:
                    if proc.poll() is None:
                        proc.kill()
                _, cls.stderr = proc.communicate(timeout=20)
        store = store_of("data-moving")
        # Its answer lines (a header comes first).
        cls.store = sorted(line for line in open(store, encoding="utf-8").read().splitlines() if "\t" in line) \
            if store else None

    def test_the_answer_is_kept_for_the_origin_that_asked(self):
        self.assertTrue(self.dialog and self.moved, self.stderr)
        self.assertIn(f"allow\tlocation\thttps://{WWW}", self.store or [], self.stderr)
        self.assertNotIn(f"allow\tlocation\thttps://{APEX}", self.store or [], self.stderr)

    def test_closing_the_question_is_not_remembered_and_enter_refuses(self):
        self.assertTrue(self.closed, self.stderr)
        self.assertTrue(self.asked_again and self.asked_again != self.closed, "asked again after Escape")
        self.assertEqual(self.store, sorted([f"allow\tlocation\thttps://{WWW}", f"deny\tlocation\thttps://{APEX}"]))


if __name__ == "__main__":
    BINARY, SERVICE, STATE, DOMAIN = sys.argv[1:5]
    del sys.argv[1:5]
    WWW, APEX = "www." + DOMAIN, DOMAIN
    unittest.main()
