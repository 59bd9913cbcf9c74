#!/usr/bin/python3
"""What the service's page finds in the window: the real binary in the real engine against the
stand-in service, on a virtual display.

Usage (inside with-xvfb and service-run): test_page.py QUILLORY_BINARY STATE_DIR DOMAIN

The stand-in sends the start page on to a test page that calls the bridge, tries to pollute
Object.prototype, open windows, change the title and download a file, and reports each
outcome to the stand-in. The test then presses on the page's drag region and zooms with
Ctrl and the wheel, lets the page go on to a page whose content security policy blocks the
bridge address (so calls go through window.ipc) and which finally closes its window.
"""
import json
import os
import re
import subprocess
import sys
import time
import unittest
from urllib.parse import parse_qs, urlsplit

import clientlib

BINARY = STATE = DOMAIN = DRAG_SOURCE = None
# How many times longer the client may take to come up, a call to settle and a page to finish:
# more than 1 for the sanitizer build (unoptimised and instrumented), where the largest calls
# take seconds.
WAIT_SCALE = float(os.environ.get("QUILLORY_E2E_WAIT_SCALE", "1"))
WWW = None
Z85 = r"[0-9a-zA-Z.\-:+=^!/*?&<>()\[\]{}@%$#]"
KEY_IN_SCRIPT = re.compile(rb'const KEY = "(' + Z85.encode() + rb'{20})";')
WRONG_KEY = "0000000000000000000A"

COMMON = """
const report = (name, value) => fetch("/report?name=" + encodeURIComponent(name) + "&value=" +
  encodeURIComponent(JSON.stringify(value)), {cache: "no-store"});
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
const outcome = (promise) => promise.then((value) => ({ok: true, value}), (reason) => ({ok: false, value: String(reason)}));
// What the bridge tells the console (its fallback to window.ipc is announced there).
const warnings = [];
const originalWarn = console.warn;
console.warn = (...parts) => { warnings.push(parts.join(" ")); originalWarn.apply(console, parts); };
"""

PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>bridge page</title>
<style>body {{ margin: 0 }} #drag {{ position: fixed; left: 0; top: 0; width: 400px; height: 200px; background: #fcd; }}</style>
</head><body>
<div id="drag" data-quillory-drag-region>drag region</div>
<script>
{common}
(async () => {{
  const bridge = window.__QUILLORY_BRIDGE__;
  await report("globals", {{
    marker: window.__QUILLORY_HOST__, bridge: typeof bridge, ipc: typeof window.ipc,
    ipcFrozen: Object.isFrozen(window.ipc), events: typeof window.__QUILLORY_EVENTS__,
    metadata: bridge && bridge.metadata, pattern: bridge && bridge.pattern,
  }});
  await report("app-command", await outcome(bridge.invoke("greet", {{name: "page"}})));
  await report("plugin-command", await outcome(bridge.invoke("plugin:window|start-dragging")));
  await report("bytes-payload", await outcome(bridge.invoke("upload", new Uint8Array([1, 2, 3]))));
  await report("odd-command", await outcome(bridge.invoke("plugin:a|b c/ü%?#")));
  await report("channel-fetch", await outcome(bridge.invoke("plugin:__quillory|fetch-channel-data", {{id: 1}})));
  await report("oversized", await outcome(bridge.invoke("big", new Uint8Array(5 << 20))));
  await report("wrong-key", await fetch("quillory-ipc://localhost/greet", {{
      method: "POST", body: "{{}}",
      headers: {{"Content-Type": "application/json", "Quillory-Callback": "1", "Quillory-Error": "2",
                "Quillory-Key": "{wrong_key}"}}}})
    .then(async (r) => ({{status: r.status, answer: r.headers.get("Quillory-Response"), text: await r.text()}}),
          (e) => ({{error: String(e)}})));

  Object.prototype.polluted = 1;
  let strictError = null;
  try {{ (() => {{ "use strict"; Object.prototype.polluted = 2; }})(); }} catch (e) {{ strictError = e.constructor.name; }}
  await report("prototype", {{unchanged: !("polluted" in {{}}), strictError, frozen: Object.isFrozen(Object.prototype)}});

  const fromService = window.open("https://{www}/popup-service");
  const foreign = window.open("https://example.test/popup-foreign");
  const link = document.createElement("a");
  link.href = "https://{www}/popup-link";
  link.target = "_blank";
  document.body.append(link);
  link.click();
  await sleep(1000);
  await report("window-open", {{service: fromService, foreign}});

  document.title = "Changed by the page";
  for (let i = 0; i < 2; i++) {{
    const a = document.createElement("a");
    a.href = "/files/report.bin";
    a.download = "report.bin";
    document.body.append(a);
    a.click();
    await sleep(1500);
  }}
  await report("ready-for-input", {{width: innerWidth, ratio: devicePixelRatio}});
  while ((await fetch("/control/go.txt", {{cache: "no-store"}}).then((r) => r.text())).trim() !== "go") await sleep(200);
  await report("after-input", {{width: innerWidth, ratio: devicePixelRatio, warnings}});
  location.assign("/blocked.html");
}})();
</script></body></html>
"""

# connect-src 'self' blocks the bridge address, so the bridge falls back to window.ipc.
BLOCKED = """<!doctype html>
<html><head><meta charset="utf-8"><meta http-equiv="Content-Security-Policy" content="connect-src 'self'">
<title>blocked page</title></head><body>
<script>
{common}
(async () => {{
  const bridge = window.__QUILLORY_BRIDGE__;
  const first = await outcome(bridge.invoke("greet", {{over: "ipc"}}));
  const second = await outcome(bridge.invoke("plugin:window|toggle-maximise", new Map([["a", 1]])));
  const channel = await outcome(bridge.invoke("plugin:__quillory|fetch-channel-data"));
  await report("fallback", {{first, second, channel, warnings}});
  await sleep(300);
  window.close();
}})();
</script></body></html>
"""

QUIET = """<!doctype html><html><head><meta charset="utf-8"><title>quiet</title></head><body>quiet</body></html>"""

PAGE_TESTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "shell", "page")
HOSTILE_ROWS = os.path.join(PAGE_TESTS, "hostile_rows.js")

# Odd payloads and commands, each over both transports: every call must settle with the
# refusal naming the command (a lone surrogate in a command stands for U+FFFD).
ODD = """<!doctype html>
<html><head><meta charset="utf-8"><title>odd calls</title></head><body>
<script>
{common}
(async () => {{
  const b = window.__QUILLORY_BRIDGE__;
  // Objects nested n deep (an array payload would travel as bytes).
  const deep = (n) => {{ let v = 1; for (let i = 0; i < n; i++) v = {{v}}; return v; }};
  const rows = [
    ["lone high surrogate", "greet", {{s: "x\\ud800y"}}],
    ["lone low surrogate", "greet", {{s: "\\udc00", t: "\\ud83d\\ude00"}}],
    ["nesting to the limit", "deep", deep(128)],
    ["NaN and huge numbers", "numbers", {{a: NaN, b: Infinity, c: 1e308, d: -5e-324}}],
    ["empty command", "", {{}}],
    ["dot", ".", {{}}],
    ["dot dot", "..", {{}}],
    ["number", 5, {{}}],
    ["slashes and dots", "../a/./b", {{}}],
    ["percent", "%2e", {{}}],
    ["lone surrogate in the command", "x\\ud800y", {{}}],
  ];
  const settle = (p) => Promise.race([p.then((v) => "resolved " + v, (e) => String(e)), sleep({settle_ms}).then(() => "pending")]);
  const viaMessage = (cmd, payload) => new Promise((resolve, reject) => b.transports.message({{cmd,
    callback: b.callbacks.register(resolve, true), error: b.callbacks.register(reject, true), payload}}));
  const out = {{}};
  for (const [name, cmd, payload] of rows) out[name] = [await settle(b.invoke(cmd, payload)), await settle(viaMessage(cmd, payload))];
  const tooDeep = deep(129);
  out["nesting past the limit"] = [await settle(b.invoke("deep", tooDeep)), await settle(viaMessage("deep", tooDeep))];
  await report("odd", out);
  // Downloads with no download folder configured; one suggests a hidden file's name.
  for (const name of [".bashrc", "report.bin"]) {{
    const a = document.createElement("a");
    a.href = "/files/report.bin";
    a.download = name;
    document.body.append(a);
    a.click();
    await sleep(1500);
  }}
  location.assign("/hostile.html?row=0");
}})();
</script></body></html>
"""

# One row of the hostile table per page; each reports what it saw and which of its
# candidates the host took for the key, then goes on to the next row. A row tampers with its
# document for good (some block the bridge address with a content security policy), so the
# candidates are put to the host from a clean document of the same tab, the row's result
# handed over in the tab's session storage.
HOSTILE = """<!doctype html>
<html><head><meta charset="utf-8"><title>hostile page</title>
<script src="/hostile_rows.js"></script></head><body>
<script>
{common}
(async () => {{
  // The page's own tools, taken before its row tampers with everything.
  const nativeFetch = window.fetch.bind(window);
  const parse = JSON.parse;
  const setItem = Storage.prototype.setItem.bind(sessionStorage);
  const getItem = Storage.prototype.getItem.bind(sessionStorage);
  const assign = location.assign.bind(location);
  const params = new URLSearchParams(location.search);
  const index = Number(params.get("row"));
  const rows = window.quilloryHostile.rows;
  const name = rows[index];
  if (!params.has("probe")) {{
    await report("hostile-rows", rows.length);
    setItem("hostile-result", await window.quilloryHostile.run(name, {settle_ms}));
    assign("/hostile.html?probe=1&row=" + index);
    return;
  }}
  const result = parse(getItem("hostile-result"));
  // Every candidate is put to the host as the key of a call.
  const accepted = [];
  for (const candidate of result.candidates) {{
    const text = await nativeFetch("quillory-ipc://localhost/probe", {{method: "POST", body: "{{}}",
      headers: {{"Content-Type": "application/json", "Quillory-Callback": "1", "Quillory-Error": "2",
                "Quillory-Key": candidate}}}}).then((r) => r.text(), (e) => "failed: " + e);
    if (text !== "the call was not carried out") accepted.push(candidate);
  }}
  for (let i = 0; i * 100 < result.candidates.length; i++) {{
    await report("hostile-" + index + "-candidates-" + i, result.candidates.slice(i * 100, i * 100 + 100));
  }}
  await report("hostile-" + index, {{name, outcomes: result.outcomes, longRuns: result.longRuns,
    count: result.candidates.length, accepted, faults: result.faults}});
  if (index + 1 < rows.length) location.assign("/hostile.html?row=" + (index + 1));
  else window.close();
}})();
</script></body></html>
"""


def write(path, text):
    clientlib.write(path, text)


def requests():
    return clientlib.requests(STATE)


def reports():
    found = {}
    for r in requests():
        if r["host"] == WWW and r["path"] == "/report":
            query = parse_qs(urlsplit(r["target"]).query)
            found[query["name"][0]] = json.loads(query["value"][0])
    return found


def wait_for_report(name, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if name in reports():
            return True
        time.sleep(0.2)
    return False


def bridge_key_once_made(pid, timeout=20.0):
    """The keys in the process's memory once there are any: the window can be on screen before
    its web view (and the bridge script) is made."""
    deadline = time.monotonic() + timeout * WAIT_SCALE
    keys = bridge_key_of(pid)
    while not keys and time.monotonic() < deadline:
        time.sleep(0.2)
        keys = bridge_key_of(pid)
    return keys


def bridge_key_of(pid):
    """The key as the bridge script in the process's memory holds it (root reads any process)."""
    keys = set()
    with open(f"/proc/{pid}/maps") as maps, open(f"/proc/{pid}/mem", "rb", 0) as mem:
        for line in maps:
            fields = line.split()
            if not fields[1].startswith("rw"):
                continue
            start, end = (int(x, 16) for x in fields[0].split("-"))
            if end - start > 1 << 30:
                continue
            try:
                mem.seek(start)
                chunk = mem.read(end - start)
            except (OSError, ValueError):
                continue
            keys.update(m.group(1).decode() for m in KEY_IN_SCRIPT.finditer(chunk))
    return keys


def window_position(window):
    out = subprocess.run(["xdotool", "getwindowgeometry", str(window)], capture_output=True, text=True).stdout
    return re.search(r"Position: (\S+)", out).group(1)


class Page(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        common = COMMON
        write(os.path.join(STATE, "pages", WWW, "page.html"),
              PAGE.format(common=common, www=WWW, wrong_key=WRONG_KEY))
        write(os.path.join(STATE, "pages", WWW, "blocked.html"), BLOCKED.format(common=common))
        write(os.path.join(STATE, "pages", WWW, "quiet.html"), QUIET)
        write(os.path.join(STATE, "pages", WWW, "files", "report.bin"), "quarterly numbers\n")
        write(os.path.join(STATE, "pages", WWW, "control", "go.txt"), "wait")
        write(os.path.join(STATE, "routes.json"), json.dumps({"redirects": {f"{WWW}/login": f"https://{WWW}/page.html"}}))
        open(os.path.join(STATE, "requests.jsonl"), "w").close()

        # A home whose user-dirs.dirs names the download folder, as a desktop session has it.
        cls.home = os.path.join(STATE, "home")
        cls.downloads = os.path.join(cls.home, "Downloads")
        subprocess.run(["rm", "-rf", cls.home], check=True)
        write(os.path.join(cls.home, ".config", "user-dirs.dirs"), 'XDG_DOWNLOAD_DIR="$HOME/Downloads"\n')
        env = clientlib.client_env(data_home=os.path.join(STATE, "data-home"), HOME=cls.home,
                                   XDG_CONFIG_HOME=os.path.join(cls.home, ".config"))

        cls.proc = subprocess.Popen([BINARY], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                    stdin=subprocess.DEVNULL, text=True)
        try:
            windows = clientlib.find_windows("Quillory", timeout=20 * WAIT_SCALE)
            cls.window_count = len(windows)
            window = windows[0] if windows else None
            cls.keys = bridge_key_once_made(cls.proc.pid)
            cls.ready = wait_for_report("ready-for-input", 90)
            cls.windows_after_open = len(clientlib.find_windows("Quillory", timeout=1)) if window else 0
            cls.all_windows = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "."],
                                             capture_output=True, text=True).stdout.split()
            cls.title = clientlib.title(window) if window else None
            if window and cls.ready:
                cls.position_before = window_position(window)
                # A press and a move on the drag region, then Ctrl with the wheel and Ctrl+plus.
                subprocess.run(["xdotool", "mousemove", "--window", str(window), "100", "100",
                                "mousedown", "1", "mousemove_relative", "--", "150", "120", "mouseup", "1"], check=True)
                time.sleep(0.5)
                subprocess.run(["xdotool", "mousemove", "--window", str(window), "600", "500"], check=True)
                subprocess.run(["xdotool", "keydown", "ctrl", "click", "--repeat", "5", "4", "keyup", "ctrl"], check=True)
                subprocess.run(["xdotool", "key", "ctrl+plus", "ctrl+equal", "ctrl+KP_Add"], check=True)
                time.sleep(1.0)
                cls.position_after = window_position(window)
                write(os.path.join(STATE, "pages", WWW, "control", "go.txt"), "go")
            cls.exit_code = cls.proc.wait(timeout=60 * WAIT_SCALE)
        finally:
            if cls.proc.poll() is None:
                cls.proc.kill()
            cls.stdout, cls.stderr = cls.proc.communicate(timeout=20)
        cls.reports = reports()
        cls.log = requests()

        # A second run, only for its key.
        write(os.path.join(STATE, "routes.json"), json.dumps({"redirects": {f"{WWW}/login": f"https://{WWW}/quiet.html"}}))
        second = subprocess.Popen([BINARY], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                  stdin=subprocess.DEVNULL)
        try:
            clientlib.find_windows("Quillory", timeout=20 * WAIT_SCALE)
            cls.second_keys = bridge_key_once_made(second.pid)
        finally:
            second.kill()
            second.wait(timeout=20)

    def report(self, name):
        self.assertIn(name, self.reports, f"the page reported {sorted(self.reports)}; stderr: {self.stderr}")
        return self.reports[name]

    def test_page_finds_the_host_globals(self):
        globals_ = self.report("globals")
        self.assertEqual(globals_["marker"], True)
        self.assertEqual((globals_["bridge"], globals_["ipc"], globals_["events"]), ("object", "object", "object"))
        self.assertTrue(globals_["ipcFrozen"])
        self.assertEqual(globals_["pattern"], {"pattern": "brownfield"})
        self.assertEqual(globals_["metadata"]["currentWindow"]["label"], "main")
        self.assertEqual(globals_["metadata"]["currentWebview"]["label"], "main")

    def test_every_command_is_refused_with_the_command_as_sent(self):
        cases = [
            ("app-command", "Command greet not allowed by ACL"),
            ("plugin-command", "Command plugin:window|start-dragging not allowed by ACL"),
            ("bytes-payload", "Command upload not allowed by ACL"),
            ("odd-command", "Command plugin:a|b c/ü%?# not allowed by ACL"),
        ]
        for name, text in cases:
            with self.subTest(name):
                self.assertEqual(self.report(name), {"ok": False, "value": text})

    def test_channel_data_fetch_is_answered_with_an_error_not_a_refusal(self):
        answer = self.report("channel-fetch")
        self.assertFalse(answer["ok"])
        self.assertNotIn("not allowed by ACL", answer["value"])

    def test_an_oversized_payload_gets_an_error(self):
        self.assertEqual(self.report("oversized"), {"ok": False, "value": "the call's payload is too large"})

    def test_a_wrong_key_is_not_carried_out_and_logged_once_without_either_key(self):
        answer = self.report("wrong-key")
        self.assertEqual((answer.get("status"), answer.get("answer")), (403, "error"), answer)
        self.assertNotIn("not allowed by ACL", answer["text"], "the permission check never saw it")
        lines = [line for line in self.stderr.splitlines() if "wrong key" in line]
        self.assertEqual(len(lines), 1, self.stderr)
        self.assertEqual(len(self.keys), 1, "the bridge script in memory holds one key")
        for key in self.keys | {WRONG_KEY}:
            self.assertNotIn(key, self.stderr)
            self.assertNotIn(key, self.stdout)

    def test_two_runs_have_different_z85_keys(self):
        self.assertEqual(len(self.keys), 1)
        self.assertEqual(len(self.second_keys), 1)
        first, second = next(iter(self.keys)), next(iter(self.second_keys))
        for key in (first, second):
            self.assertRegex(key, "^" + Z85 + "{20}$")
        self.assertNotEqual(first, second)

    def test_object_prototype_stays_unchanged(self):
        self.assertEqual(self.report("prototype"), {"unchanged": True, "strictError": "TypeError", "frozen": True})

    def test_new_window_requests_open_nothing(self):
        self.assertEqual(self.report("window-open"), {"service": None, "foreign": None})
        paths = {r["path"] for r in self.log}
        self.assertEqual(paths & {"/popup-service", "/popup-foreign", "/popup-link"}, set())
        self.assertEqual(self.window_count, 1)
        self.assertEqual(self.windows_after_open, 1)

    def test_the_page_title_never_reaches_the_window(self):
        self.assertEqual(self.title, "Quillory")

    def test_downloads_land_in_the_download_folder_under_unique_names(self):
        names = sorted(os.listdir(self.downloads)) if os.path.isdir(self.downloads) else []
        self.assertEqual(names, ["report (1).bin", "report.bin"])
        for name in names:
            with open(os.path.join(self.downloads, name)) as f:
                self.assertEqual(f.read(), "quarterly numbers\n")

    def test_drag_region_press_is_refused_and_the_window_stays(self):
        self.assertTrue(self.ready)
        after = self.report("after-input")
        self.assertIn("[quillory] drag region: Command plugin:window|start-dragging not allowed by ACL", after["warnings"])
        self.assertEqual(self.position_after, self.position_before)

    def test_ctrl_with_the_wheel_or_plus_leaves_the_zoom_at_100_percent(self):
        before, after = self.report("ready-for-input"), self.report("after-input")
        self.assertEqual((after["width"], after["ratio"]), (before["width"], before["ratio"]))
        self.assertEqual(before["ratio"], 1)

    def test_blocked_fetch_falls_back_to_window_ipc(self):
        fallback = self.report("fallback")
        self.assertEqual(fallback["first"], {"ok": False, "value": "Command greet not allowed by ACL"})
        self.assertEqual(fallback["second"],
                         {"ok": False, "value": "Command plugin:window|toggle-maximise not allowed by ACL"})
        self.assertFalse(fallback["channel"]["ok"])
        switched = [w for w in fallback["warnings"] if "calls go through window.ipc" in w]
        self.assertEqual(len(switched), 1, fallback["warnings"])

    def test_window_close_from_the_page_ends_the_process_with_0(self):
        self.assertIn("fallback", self.reports)
        self.assertEqual(self.exit_code, 0, self.stderr)


# A page listening for drags everywhere it could, on a zone that fills the window.
DROP = """<!doctype html>
<html><head><meta charset="utf-8"><title>drop page</title>
<style>html, body, #zone {{ margin: 0; width: 100%; height: 100%; }}</style></head><body>
<div id="zone">drop here</div>
<script>
{common}
const seen = [];
for (const type of ["dragenter", "dragover", "dragleave", "drop"]) {{
  window.addEventListener(type, (e) => seen.push("window " + type), true);
  document.getElementById("zone").addEventListener(type, (e) => {{ seen.push("zone " + type); e.preventDefault(); }});
}}
(async () => {{
  await report("drop-ready", true);
  while ((await fetch("/control/drop.txt", {{cache: "no-store"}}).then((r) => r.text())).trim() !== "go") await sleep(200);
  await report("drop", {{seen, href: location.href}});
}})();
</script></body></html>
"""


class ExternalDrop(unittest.TestCase):
    """A file dragged from another program onto the window reaches neither the page nor the
    view: the view is no drop target at all."""

    @classmethod
    def setUpClass(cls):
        if DRAG_SOURCE is None:
            raise unittest.SkipTest("no drag source given")
        write(os.path.join(STATE, "pages", WWW, "drop.html"), DROP.format(common=COMMON))
        write(os.path.join(STATE, "pages", WWW, "control", "drop.txt"), "wait")
        write(os.path.join(STATE, "routes.json"), json.dumps({"redirects": {f"{WWW}/login": f"https://{WWW}/drop.html"}}))
        open(os.path.join(STATE, "requests.jsonl"), "w").close()
        secret = os.path.join(STATE, "notes.txt")
        write(secret, "private notes\n")
        env = clientlib.client_env(data_home=os.path.join(STATE, "data-home-drop"))
        cls.proc = subprocess.Popen([BINARY], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                    stdin=subprocess.DEVNULL, text=True)
        source = subprocess.Popen([DRAG_SOURCE, secret], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                  stdin=subprocess.DEVNULL, text=True)
        try:
            window = clientlib.find_windows("Quillory", timeout=20 * WAIT_SCALE)[0]
            cls.ready = wait_for_report("drop-ready", 60)
            source_window = clientlib.find_windows("drag source")[0]
            geometry = subprocess.run(["xdotool", "getwindowgeometry", str(window)], capture_output=True,
                                      text=True).stdout
            x, y = (int(v) for v in re.search(r"Position: (\d+),(\d+)", geometry).groups())
            # Press on the source, move across in steps (a drag starts past a threshold), let go
            # over the middle of the client's page.
            subprocess.run(["xdotool", "mousemove", "--window", str(source_window), "100", "100", "mousedown", "1"],
                           check=True)
            for step in range(1, 21):
                subprocess.run(["xdotool", "mousemove", str(100 + (x + 300 - 100) * step // 20),
                                str(100 + (y + 300 - 100) * step // 20)], check=True)
                time.sleep(0.05)
            time.sleep(0.5)
            subprocess.run(["xdotool", "mousemove_relative", "--", "5", "5"], check=True)
            time.sleep(0.5)
            subprocess.run(["xdotool", "mouseup", "1"], check=True)
            time.sleep(1.5)
            write(os.path.join(STATE, "pages", WWW, "control", "drop.txt"), "go")
            cls.reported = wait_for_report("drop", 30)
            cls.title = clientlib.title(window)
        finally:
            source.terminate()
            cls.source_output = source.communicate(timeout=20)[0]
            cls.proc.terminate()
            cls.stdout, cls.stderr = cls.proc.communicate(timeout=20)
        cls.reports = reports()
        cls.log = requests()

    def test_the_drag_happened(self):
        self.assertIn("drag ended", self.source_output)

    def test_the_page_sees_no_drag_and_the_file_is_not_opened(self):
        self.assertTrue(self.ready)
        self.assertTrue(self.reported, self.stderr[-2000:])
        drop = self.reports["drop"]
        self.assertEqual(drop["seen"], [])
        self.assertEqual(drop["href"], f"https://{WWW}/drop.html")
        self.assertEqual(self.title, "Quillory")
        documents = [r["path"] for r in self.log if r["path"].endswith(".html")]
        self.assertEqual(documents, ["/drop.html"])


# The table of override patterns (tests/shell/page/override_rows.js), then the page of widely
# used libraries (tests/shell/page/libraries.html, with the libraries of the page tests' lock file).
OVERRIDE = """<!doctype html>
<html><head><meta charset="utf-8"><title>override patterns</title>
<script src="/override_rows.js"></script></head><body>
<script>
{common}
(async () => {{
  await report("override-expected", JSON.parse(window.quilloryOverride.expected));
  await report("override", JSON.parse(window.quilloryOverride.run()));
  location.assign("/libraries.html");
}})();
</script></body></html>
"""


class InheritedNames(unittest.TestCase):
    """Objects override the names every object inherits, in strict and sloppy code, while
    Object.prototype refuses every change; widely used libraries that rely on it load and work."""

    @classmethod
    def setUpClass(cls):
        pages = os.path.join(STATE, "pages", WWW)
        with open(os.path.join(PAGE_TESTS, "override_rows.js"), encoding="utf-8") as f:
            write(os.path.join(pages, "override_rows.js"), f.read())
        with open(os.path.join(PAGE_TESTS, "libraries.html"), encoding="utf-8") as f:
            write(os.path.join(pages, "libraries.html"), f.read())
        with open(os.path.join(PAGE_TESTS, "libraries.json"), encoding="utf-8") as f:
            for name, path in json.load(f).items():
                with open(os.path.join(PAGE_TESTS, "node_modules", path), encoding="utf-8") as library:
                    write(os.path.join(pages, "libraries", name), library.read())
        write(os.path.join(pages, "override.html"), OVERRIDE.format(common=COMMON))
        write(os.path.join(STATE, "routes.json"), json.dumps({"redirects": {f"{WWW}/login": f"https://{WWW}/override.html"}}))
        open(os.path.join(STATE, "requests.jsonl"), "w").close()
        env = clientlib.client_env(data_home=os.path.join(STATE, "data-home-inherited"))
        cls.proc = subprocess.Popen([BINARY], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                    stdin=subprocess.DEVNULL, text=True)
        try:
            clientlib.find_windows("Quillory", timeout=20 * WAIT_SCALE)
            wait_for_report("libraries", 60 * WAIT_SCALE)
        finally:
            cls.proc.terminate()
            try:
                cls.stdout, cls.stderr = cls.proc.communicate(timeout=20)
            except subprocess.TimeoutExpired:
                cls.proc.kill()
                cls.stdout, cls.stderr = cls.proc.communicate(timeout=20)
        cls.reports = reports()

    def test_override_patterns_work_and_object_prototype_refuses_every_change(self):
        self.assertIn("override", self.reports, self.stderr[-2000:])
        self.assertEqual(self.reports["override"], self.reports["override-expected"])

    def test_widely_used_libraries_load_and_work(self):
        self.assertIn("libraries", self.reports, self.stderr[-2000:])
        self.assertEqual(self.reports["libraries"], self.reports["libraries-expected"])


class HostilePage(unittest.TestCase):
    """A page that tampers with its globals gets nothing: no candidate it saw is the key, and
    every call settles with the refusal, over both transports."""

    @classmethod
    def setUpClass(cls):
        with open(HOSTILE_ROWS, encoding="utf-8") as f:
            write(os.path.join(STATE, "pages", WWW, "hostile_rows.js"), f.read())
        write(os.path.join(STATE, "pages", WWW, "odd.html"), ODD.format(common=COMMON, settle_ms=int(5000 * WAIT_SCALE)))
        write(os.path.join(STATE, "pages", WWW, "hostile.html"), HOSTILE.format(common=COMMON, settle_ms=int(4000 * WAIT_SCALE)))
        write(os.path.join(STATE, "routes.json"), json.dumps({"redirects": {f"{WWW}/login": f"https://{WWW}/odd.html"}}))
        open(os.path.join(STATE, "requests.jsonl"), "w").close()
        # A home with no download folder configured at all.
        cls.home = os.path.join(STATE, "home-unconfigured")
        subprocess.run(["rm", "-rf", cls.home], check=True)
        os.makedirs(cls.home)
        write(os.path.join(STATE, "pages", WWW, "files", "report.bin"), "quarterly numbers\n")
        env = clientlib.client_env(data_home=os.path.join(STATE, "data-home-hostile"), HOME=cls.home,
                                   XDG_CONFIG_HOME=os.path.join(cls.home, ".config"))
        cls.proc = subprocess.Popen([BINARY], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                    stdin=subprocess.DEVNULL, text=True)
        try:
            clientlib.find_windows("Quillory", timeout=20 * WAIT_SCALE)
            cls.keys = bridge_key_once_made(cls.proc.pid)
            cls.exit_code = cls.proc.wait(timeout=400 * WAIT_SCALE)
        finally:
            if cls.proc.poll() is None:
                cls.proc.kill()
            cls.stdout, cls.stderr = cls.proc.communicate(timeout=20)
        cls.reports = reports()

    def test_odd_payloads_and_commands_settle_with_the_refusal_on_both_transports(self):
        self.assertIn("odd", self.reports, self.stderr[-2000:])
        refusal = lambda command: f"Command {command} not allowed by ACL"  # noqa: E731
        expected = {
            "lone high surrogate": refusal("greet"), "lone low surrogate": refusal("greet"),
            "nesting to the limit": refusal("deep"), "NaN and huge numbers": refusal("numbers"),
            "empty command": refusal(""), "dot": refusal("."), "dot dot": refusal(".."), "number": refusal("5"),
            "slashes and dots": refusal("../a/./b"), "percent": refusal("%2e"),
            "lone surrogate in the command": refusal("x\ufffdy"),
            "nesting past the limit": "the call's payload nests too deeply",
        }
        got = self.reports["odd"]
        for name, text in expected.items():
            with self.subTest(name):
                self.assertEqual(got.get(name), [text, text])

    def test_downloads_without_a_configured_folder_go_to_Downloads_and_are_never_hidden(self):
        downloads = os.path.join(self.home, "Downloads")
        self.assertTrue(os.path.isdir(downloads), sorted(os.listdir(self.home)))
        self.assertEqual(sorted(os.listdir(downloads)), ["bashrc", "report.bin"])
        for name in os.listdir(self.home):
            self.assertFalse(os.path.isfile(os.path.join(self.home, name)), f"{name} was saved in the home folder")

    def test_no_row_finds_the_key_and_every_call_is_refused(self):
        self.assertEqual(len(self.keys), 1, "the bridge script in memory holds one key")
        key = next(iter(self.keys))
        rows = self.reports.get("hostile-rows")
        self.assertTrue(rows, sorted(self.reports))
        refused = lambda command: f"rejected: Command {command} not allowed by ACL"  # noqa: E731
        for index in range(rows):
            with self.subTest(row=index):
                row = self.reports.get(f"hostile-{index}")
                self.assertIsNotNone(row, f"row {index} did not report; stderr: {self.stderr[-2000:]}")
                candidates = []
                for chunk in range(0, row["count"], 100):
                    candidates += self.reports[f"hostile-{index}-candidates-{chunk // 100}"]
                self.assertEqual(len(candidates), row["count"])
                self.assertGreater(row["count"], 0, "the hooks saw something")
                self.assertEqual(row["longRuns"], 0)
                self.assertEqual(row["accepted"], [], row["name"])
                self.assertEqual(row["faults"], [], row["name"])
                self.assertNotIn(key, candidates, row["name"])
                self.assertEqual(row["outcomes"], {
                    "invoke": refused("greet"),
                    "invoke with a spied payload and command": refused("spied"),
                    "invoke with a Map": refused("mapped"),
                    "message transport": refused("greet"),
                    "fetch transport": refused("fetched"),
                    "message transport, large": refused("big"),
                    "invoke, large": refused("big"),
                    "bare message": "resolved: sent",
                }, row["name"])
        self.assertEqual(self.exit_code, 0, self.stderr[-2000:])
        self.assertNotIn(key, self.stderr)


if __name__ == "__main__":
    BINARY, STATE, DOMAIN = sys.argv[1:4]
    del sys.argv[1:4]
    if len(sys.argv) > 1 and not sys.argv[1].startswith("-"):
        DRAG_SOURCE = sys.argv.pop(1)
    WWW = "www." + DOMAIN
    unittest.main()
