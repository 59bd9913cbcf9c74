#!/usr/bin/python3
"""What the program's pages get in the web view under Wine, and its answers to the page's
calls and requests, as the runtime test double raises them.

usage: webview2_wine_page_test.py FIXTURE_EXE DOUBLE_DLL ARTIFACT_DIR [QUILLORY_EXE]   (under with-xvfb)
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

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "harness"))
from runtime_double import assert_verdict, index_of, parse_line, parse_record, remove_record, without_pings  # noqa: E402
from webview2_wine import (  # noqa: E402
    QUILLORY, local_app_data, windows_path, wine, WithRuntimeFolders, ORIGIN,
)


PAGE_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "shell", "page")
Z85 = set("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#")
BRIDGE = "http://quillory-ipc.localhost/"
WRONG_KEY = "wrongwrongwrongwrong"
LIMIT = 4 << 20


def bridge_headers(key="{key}", origin=ORIGIN, content_type="application/json"):
    return "|".join([f"Origin: {origin}", f"Content-Type: {content_type}", "Quillory-Callback: 11",
                     "Quillory-Error: 12", f"Quillory-Key: {key}"])


def message(command, key="{key}", error=12, payload="{}"):
    """A message as the bridge script writes it: the key first."""
    return ('string:{"quilloryKey":"%s","callback":11,"error":%d,"cmd":"%s","payload":%s,'
            '"options":{"customProtocolIpcBlocked":true}}' % (key, error, command, payload))


def run_in_page(script):
    """What a script the program hands ExecuteScript does in a page: the bridge callbacks it runs."""
    probe = ("const calls = []; globalThis.window = {__QUILLORY_BRIDGE__: {callbacks: {run: (id, data) => "
             "calls.push([id, data])}}}; eval(require('fs').readFileSync(0, 'utf8')); "
             "console.log(JSON.stringify(calls));")
    r = subprocess.run(["node", "-e", probe], input=script, capture_output=True, text=True, timeout=30)
    assert r.returncode == 0, r.stderr
    return json.loads(r.stdout)


def fields(line):
    """'name=value' fields of a record line (values run to the next ' name=')."""
    out = {}
    for m in re.finditer(r" (\w+)=(.*?)(?= \w+=|$)", line):
        out[m.group(1)] = m.group(2)
    return out


@unittest.skipUnless(QUILLORY, "the program was not built")
class PageEnvironmentUnderWine(WithRuntimeFolders):
    """What the program's pages get in the web view, and its answers to the page's calls and
    requests, as the runtime test double raises them."""
    PREFIX = "quillory-page-"

    def setUp(self):
        super().setUp()
        self.runtimes.register([("HKCU", "stable", "stable")])
        self.forget_answers()
        # The downloads' folder the tests name: each test starts without the files of another.
        drive_c = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(local_app_data()))))
        shutil.rmtree(os.path.join(drive_c, "users", "someone"), ignore_errors=True)

    @staticmethod
    def forget_answers():
        """The answers a run before kept in the program's data folder (shared by the prefix's runs)."""
        for path in glob.glob(os.path.join(local_app_data(), "*", "permission-answers*")):
            os.remove(path)

    def run_page(self, name, events, env=None, program=None):
        record_path = os.path.join(self.tmp, name + ".record")
        events_path = os.path.join(self.tmp, name + ".events")
        remove_record(record_path)
        with open(events_path, "w", encoding="utf-8") as f:
            f.write("".join("\t".join(event) + "\n" for event in events))
        full_env = {"QUILLORY_WV2_DOUBLE_RECORD": windows_path(record_path),
                    "QUILLORY_WV2_DOUBLE_PAGE_EVENTS": windows_path(events_path),
                    "QUILLORY_WV2_DOUBLE_PASSIVE": "1"}
        full_env.update(env or {})
        r = wine([program or QUILLORY], env=full_env, timeout=120)
        record = parse_record(record_path)
        assert_verdict(self, record_path)
        scripts = []
        for n in range(1, 100):
            path = "%s.script%d" % (record_path, n)
            if not os.path.exists(path):
                break
            with open(path, encoding="utf-8", newline="") as f:
                scripts.append(f.read())
        return r, record, scripts

    def after(self, record, index):
        """The record lines an event left: from its raise line to the next one (the page ping's
        aside, which may come between any two)."""
        record = without_pings(record)
        start = next(i for i, l in enumerate(record) if l.startswith("raise %d " % index))
        end = next((i for i in range(start + 1, len(record)) if record[i].startswith("raise ")), len(record))
        return record[start + 1:end]

    def test_scripts_settings_and_filter_come_before_the_first_navigation(self):
        r, record, scripts = self.run_page("setup", [("close",)])
        self.assertEqual(r.returncode, 0, r.stderr)
        navigate = index_of(record, "navigate", uri="https://www.quillory.app/login")

        # The page scripts, all of them, in order, each before the first Navigate.
        def source(name):
            with open(os.path.join(PAGE_DIR, name), encoding="utf-8", newline="") as f:
                return f.read()
        # The runtime switches external drops off itself: no page-script guard.
        self.assertEqual(len(scripts), 4, record)
        self.assertEqual(scripts[0], source("freeze_prototype.js"))
        self.assertEqual(scripts[1], source("ipc.js"))
        self.assertEqual(scripts[3], source("drag_region.js"))
        self.assertEqual(record.count("put_allow_external_drop 0"), 1, record)
        self.assertLess(record.index("put_allow_external_drop 0"), navigate)
        before, placeholder, after = source("bridge.js").replace("__QUILLORY_ADDRESS_STYLE__", "http-host") \
            .partition("__QUILLORY_BRIDGE_KEY__")
        self.assertTrue(placeholder)
        self.assertTrue(scripts[2].startswith(before) and scripts[2].endswith(after), "bridge script differs")
        key = scripts[2][len(before):len(scripts[2]) - len(after)]
        self.assertEqual(len(key), 20, key)
        self.assertLessEqual(set(key), Z85)
        added = [i for i, l in enumerate(record) if l.startswith("add_script ")]
        self.assertEqual([record[i] for i in added], ["add_script %d handler=given" % n for n in range(1, 5)])
        self.assertLess(max(added), navigate)
        # …and the first navigation waits until the runtime has reported every one added.
        completed = [i for i, l in enumerate(record) if l.startswith("script_completed ")]
        self.assertEqual([record[i] for i in completed], ["script_completed %d 0x00000000" % n for n in range(1, 5)])
        self.assertLess(max(completed), navigate)

        # The bridge host's filter, for every kind of resource and every source of requests
        # (service workers included), before the first navigation.
        wanted = "add_web_resource_requested_filter_with_source_kinds http://quillory-ipc.localhost/* 0 0xFFFFFFFF"
        self.assertEqual([l for l in record if l.startswith("add_web_resource_requested_filter")], [wanted])
        self.assertLess(record.index(wanted), navigate)
        for event in ["web_resource_requested", "web_message_received", "new_window_requested",
                      "download_starting", "window_close_requested"]:
            self.assertLess(record.index("add_" + event), navigate, event)
        # The title and permission requests are the runtime's own business.
        self.assertFalse([l for l in record if l.startswith("unimplemented") or "handler_without" in l], record)

        # Every setting the program writes, and only those, each before the first navigation.
        settings = [(i, l.split()[1:]) for i, l in enumerate(record) if l.startswith("setting ")]
        self.assertEqual(dict(v for _, v in settings), {
            "IsScriptEnabled": "1", "IsWebMessageEnabled": "1", "IsStatusBarEnabled": "0",
            "AreDevToolsEnabled": "0", "AreDefaultContextMenusEnabled": "1", "IsZoomControlEnabled": "0",
            "IsGeneralAutofillEnabled": "1", "IsPinchZoomEnabled": "0", "IsSwipeNavigationEnabled": "0",
            "IsNonClientRegionSupportEnabled": "1"})
        self.assertEqual(len(settings), 10, settings)
        self.assertLess(max(i for i, _ in settings), navigate)

        # The page's close request ended the program cleanly, the handlers removed first.
        self.assertEqual(record[record.index("raise 1 close") + 1], "window_close 1 hr=0x00000000")
        self.assertEqual(record[-1], "controller_close")
        self.assertIn("remove_window_close_requested 104", record)

    def test_an_older_runtime_gets_the_drop_guard_and_the_document_filter(self):
        # (controller level, web view level, drop switched off by the runtime, filter with source kinds)
        cases = [(4, 22, True, True), (3, 22, False, True), (4, 21, True, False), (1, 13, False, False)]
        with open(os.path.join(PAGE_DIR, "external_drop.js"), encoding="utf-8", newline="") as f:
            guard = f.read()
        for controller, web_view, switched, kinds in cases:
            with self.subTest(controller=controller, web_view=web_view):
                r, record, scripts = self.run_page(
                    "older%d-%d" % (controller, web_view), [("close",)],
                    env={"QUILLORY_WV2_DOUBLE_CONTROLLER": str(controller), "QUILLORY_WV2_DOUBLE_WEBVIEW": str(web_view)})
                self.assertEqual(r.returncode, 0, r.stderr)
                navigate = index_of(record, "navigate", uri="https://www.quillory.app/login")
                if switched:
                    self.assertLess(record.index("put_allow_external_drop 0"), navigate)
                    self.assertNotIn(guard, scripts)
                else:
                    self.assertNotIn("put_allow_external_drop 0", record)
                    # The guard in every frame, added before the first navigation like the rest.
                    self.assertEqual(scripts[-1], guard)
                    self.assertLess(max(i for i, l in enumerate(record) if l.startswith("add_script ")), navigate)
                filters = [l for l in record if l.startswith("add_web_resource_requested_filter")]
                self.assertEqual(filters, [
                    "add_web_resource_requested_filter_with_source_kinds http://quillory-ipc.localhost/* 0 0xFFFFFFFF"
                    if kinds else "add_web_resource_requested_filter http://quillory-ipc.localhost/* 0"])
                self.assertLess(record.index(filters[0]), navigate)
                self.assertFalse([l for l in record if l.startswith("unimplemented")], record)

    def test_a_script_the_runtime_fails_to_add_fails_the_window_before_any_navigation(self):
        r, record, _ = self.run_page("script-fails", [("close",)], env={"QUILLORY_WV2_DOUBLE_SCRIPT_FAIL": "80004005"})
        self.assertEqual(r.returncode, 101, r.stderr)
        last = r.stderr.strip().splitlines()[-1]
        self.assertTrue(last.startswith("Failed to setup app: error encountered during setup hook: "), last)
        self.assertIn("the page scripts were not added: ", last)
        self.assertIn("0x80004005", last)
        self.assertFalse([l for l in record if l.startswith("navigate ")], record)
        self.assertEqual(record[-1], "controller_close")

    def test_an_older_runtime_keeps_its_defaults_for_the_settings_it_lacks(self):
        for level, expected in [(1, {"IsScriptEnabled", "IsWebMessageEnabled", "IsStatusBarEnabled",
                                     "AreDevToolsEnabled", "AreDefaultContextMenusEnabled", "IsZoomControlEnabled"}),
                                (5, {"IsScriptEnabled", "IsWebMessageEnabled", "IsStatusBarEnabled",
                                     "AreDevToolsEnabled", "AreDefaultContextMenusEnabled", "IsZoomControlEnabled",
                                     "IsGeneralAutofillEnabled", "IsPinchZoomEnabled"})]:
            with self.subTest(level=level):
                r, record, _ = self.run_page("settings%d" % level, [("close",)],
                                             env={"QUILLORY_WV2_DOUBLE_SETTINGS": str(level)})
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual({l.split()[1] for l in record if l.startswith("setting ")}, expected)
                index_of(record, "navigate", uri="https://www.quillory.app/login")

    def test_bridge_requests_get_the_portable_bridge_answers(self):
        good = bridge_headers()
        # (case, method, address, headers, body, status, answer body, CORS expected)
        cases = [
            ("application command", "POST", BRIDGE + "greet", good, "text:{}", 200,
             "Command greet not allowed by ACL", True),
            ("plug-in command, encoded", "POST", BRIDGE + "plugin%3Awindow%7Cstart_dragging", good, "text:{}", 200,
             "Command plugin:window|start_dragging not allowed by ACL", True),
            ("channel data needs no grant", "POST", BRIDGE + "plugin%3A__quillory%7Cfetch-channel-data", good,
             "text:{}", 200, "no data was sent over this channel", True),
            ("wrong key", "POST", BRIDGE + "greet", bridge_headers(key=WRONG_KEY), "text:{}", 403,
             "the call was not carried out", True),
            ("preflight", "OPTIONS", BRIDGE + "greet", "Origin: " + ORIGIN, "none", 204, "", True),
            ("origin the window may not show", "POST", BRIDGE + "greet",
             bridge_headers(origin="https://evil.example"), "text:{}", 403, "", False),
            ("no origin", "POST", BRIDGE + "greet", "Quillory-Key: {key}", "text:{}", 403, "", False),
            ("body at the limit is read", "POST", BRIDGE + "greet", good, "repeat:%d" % LIMIT, 400, None, True),
            ("body over the limit", "POST", BRIDGE + "greet", good, "repeat:%d" % (LIMIT + 1), 413,
             "the call's payload is too large", True),
            ("malformed JSON", "POST", BRIDGE + "greet", good, "text:{", 400, None, True),
            ("unreadable body", "POST", BRIDGE + "greet", good, "unreadable", 500, "the request could not be read",
             False),
        ]
        left_alone = ["http://www.quillory.app/greet", "https://quillory-ipc.localhost/greet",
                      "http://quillory-ipc.localhost.evil.example/greet"]
        events = [("request", c[1], c[2], c[3], c[4]) for c in cases]
        events += [("request", "POST", address, good, "text:{}") for address in left_alone]
        events.append(("close",))
        r, record, scripts = self.run_page("requests", events)
        self.assertEqual(r.returncode, 0, r.stderr)
        key = scripts[2].split('const KEY = "')[1][:20]
        answers = [l for l in record if l.startswith("resource_response ")]
        self.assertEqual(len(answers), len(cases) + len(left_alone), record)
        for (name, _, _, _, _, status, body, cors), line in zip(cases, answers):
            with self.subTest(name):
                f = fields(line)
                self.assertEqual(f["hr"], "0x00000000")
                self.assertEqual(int(f["status"]), status, line)
                headers = dict(h.split(": ", 1) for h in f["headers"].split("\\u000A") if h and h != "(null)")
                if cors:
                    self.assertEqual(headers.get("Access-Control-Allow-Origin"), ORIGIN, line)
                else:
                    self.assertNotIn("Access-Control-Allow-Origin", headers, line)
                if body is not None:
                    self.assertEqual(f["body"], body, line)
                if status in (200, 400, 413) or (status == 403 and cors):
                    self.assertEqual(headers.get("Quillory-Response"), "error", line)
                    self.assertEqual(headers.get("Content-Type"), "text/plain", line)
                if status == 204:
                    self.assertEqual(headers.get("Access-Control-Allow-Methods"), "POST")
        for address, line in zip(left_alone, answers[len(cases):]):
            self.assertEqual(line.split()[-1], "none", (address, line))
        # The wrong key: one line on standard error, naming neither key.
        lines = [l for l in r.stderr.splitlines() if l.strip()]
        self.assertEqual(len(lines), 1, r.stderr)
        self.assertIn("wrong key", lines[0])
        self.assertNotIn(key, r.stderr)
        self.assertNotIn(WRONG_KEY, r.stderr)

    def test_web_messages_answer_through_the_page_callbacks(self):
        events = [
            ("message", ORIGIN + "/home", message("greet")),
            ("message", ORIGIN + "/home", message("plugin:window|toggle_maximize")),
            ("message", ORIGIN + "/home", message("greet", key=WRONG_KEY)),
            ("message", ORIGIN + "/home", 'string:{"cmd":"","callback":1,"error":7}'),
            ("message", ORIGIN + "/home", message("", error=7)),
            # A lone surrogate as JSON.stringify writes it (\u005C is the backslash).
            ("message", ORIGIN + "/home", message("greet", payload='{"s":"x\\u005Cud800y"}')),
            ("message", ORIGIN + "/home", message("greet", payload="[" * 129 + "]" * 129)),
            ("message", ORIGIN + "/home", message("greet").replace("string:", "json:", 1)),
            ("message", "https://evil.example/", message("greet")),
            # Of the service's origin, but a document the window would not show.
            ("message", "blob:" + ORIGIN + "/3f2504e0-4f89-11d3-9a0c-0305e82c3301", message("greet")),
            ("message", ORIGIN + "/home", "string:not a call"),
            ("close",),
        ]
        expected = [
            [[12, "Command greet not allowed by ACL"]],
            [[12, "Command plugin:window|toggle_maximize not allowed by ACL"]],
            None,  # a wrong key: nothing runs in the page
            None,  # no key at its place: nothing runs either
            [[7, "Command  not allowed by ACL"]],
            [[12, "Command greet not allowed by ACL"]],
            [[12, "the call's payload nests too deeply"]],
            None,  # not a string: not a call
            None,  # a document the window may not show
            None,  # nor this one
            None,  # names no callback to answer
        ]
        r, record, scripts = self.run_page("messages", events)
        self.assertEqual(r.returncode, 0, r.stderr)
        key = scripts[2].split('const KEY = "')[1][:20]
        for index, want in enumerate(expected, start=1):
            with self.subTest(event=events[index - 1][2]):
                lines = self.after(record, index)
                self.assertEqual(lines[-1], "web_message %d hr=0x00000000" % index)
                run = [l for l in lines if l.startswith("execute_script ")]
                if want is None:
                    self.assertEqual(run, [])
                    continue
                self.assertEqual(len(run), 1, lines)
                self.assertTrue(run[0].startswith("execute_script handler=none "), run[0])
                self.assertEqual(run_in_page(run[0][len("execute_script handler=none "):]), want)
        # One line for each of the three texts without the right key at their head (the wrong
        # key, no key, and "not a call").
        lines = [l for l in r.stderr.splitlines() if l.strip()]
        self.assertEqual(len(lines), 3, r.stderr)
        self.assertTrue(all("wrong key" in line for line in lines), r.stderr)
        self.assertNotIn(key, r.stderr)
        self.assertNotIn(WRONG_KEY, r.stderr)

    def test_an_oversized_message_is_refused_by_its_length(self):
        # One UTF-16 unit past the limit (and a well-formed call with the right key otherwise).
        text = message("greet", payload='"%s"' % ("a" * LIMIT))
        r, record, _ = self.run_page("oversized", [("message", ORIGIN + "/home", text), ("close",)])
        self.assertEqual(r.returncode, 0, r.stderr)
        lines = self.after(record, 1)
        self.assertEqual(lines, ["web_message 1 hr=0x00000000"])
        self.assertIn("was larger than %d bytes and was not carried out" % LIMIT, r.stderr)

    def test_a_fatal_error_inside_a_bridge_request_stops_the_program(self):
        # This build's navigation policy allows the start address, then raises a fatal error;
        # the bridge's origin check is the next to ask it.
        program = os.path.join(os.path.dirname(QUILLORY), "quillory-fault-policy-later.exe")
        if not os.path.exists(program):
            self.skipTest("the failure-injecting build was not built")
        events = [("request", "POST", BRIDGE + "greet", bridge_headers(), "text:{}"),
                  ("new_window", ORIGIN + "/after"), ("close",)]
        r, record, _ = self.run_page("fatal", events, program=program)
        self.assertEqual(r.returncode, 101, r.stderr)
        self.assertIn("injected failure while deciding a later navigation to https://www.quillory.app/", r.stderr)
        # The request still got an answer (refused), and nothing ran after the event.
        answer = [l for l in record if l.startswith("resource_response 1 ")]
        self.assertEqual(len(answer), 1, record)
        self.assertEqual(fields(answer[0])["status"], "403")
        self.assertEqual(fields(answer[0])["headers"], "")
        self.assertFalse([l for l in record if l.startswith("raise 2")], record)

    def test_new_windows_open_nothing_downloads_go_ahead_and_the_page_may_close_its_window(self):
        path = r"C:\users\someone\Downloads\report (1).pdf"
        events = [("new_window", "https://evil.example/"), ("new_window", ORIGIN + "/other"),
                  ("download", path), ("close",), ("new_window", ORIGIN + "/late")]
        r, record, _ = self.run_page("requests-of-the-page", events)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(self.after(record, 1), ["new_window 1 hr=0x00000000 handled=1"])
        self.assertEqual(self.after(record, 2), ["new_window 2 hr=0x00000000 handled=1"])
        self.assertEqual(self.after(record, 3), ["download 3 hr=0x00000000 handled=1 cancel=0 path=" + path])
        self.assertNotIn("create_controller", " ".join(record[record.index("raise 1 new_window"):]))
        # Closed at once: the window, its web view and the program are gone before the
        # next event would have been raised.
        closing = self.after(record, 4)
        self.assertEqual(closing[0], "window_close 4 hr=0x00000000")
        self.assertEqual(closing[-1], "controller_close")
        self.assertFalse([l for l in record if l.startswith("raise 5")], record)

    def test_downloads_are_bounded_by_the_disk(self):
        folder = r"C:\users\someone\Downloads"
        events = [("download", folder + r"\huge.bin", str(1 << 60)),  # more than any disk holds
                  ("download", folder + r"\.profile", "10"),
                  ("download", folder + r"\no-size.bin"),
                  ("close",)]
        r, record, _ = self.run_page("downloads", events)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(self.after(record, 1), ["download 1 hr=0x00000000 handled=1 cancel=1 path=" + folder + r"\huge.bin"])
        self.assertEqual(self.after(record, 2), ["download 2 hr=0x00000000 handled=1 cancel=0 path=" + folder + r"\profile"])
        self.assertEqual(self.after(record, 3), ["download 3 hr=0x00000000 handled=1 cancel=0 path=" + folder + r"\no-size.bin"])
        self.assertIn("a download was not started: the disk holding the download folder has to keep", r.stderr)

    QUESTION = "www.quillory.app wants to download several files"

    def burst(self, folder, first, count):
        return [("download", "%s\\burst-%d.bin" % (folder, n), "10") for n in range(first, first + count)]

    def lines_of(self, record, kind):
        return [l.split(" ", 2)[2] for l in record if l.startswith(kind + " ")]

    def test_simultaneous_downloads_of_one_name_each_get_their_own_numbered_file(self):
        host, folder = self.download_folder("same-name")
        events = [*[("download", folder + r"\same.bin", "4", "4", "4")] * 3, ("wait", "1000"), ("close",)]
        r, record, _ = self.run_page("same-name", events)
        self.assertEqual(r.returncode, 0, r.stderr)
        paths = [parse_line(l)["path"] for l in record if l.startswith("download ")]
        names = ["same.bin", "same (1).bin", "same (2).bin"]
        self.assertEqual(paths, [folder + "\\" + name for name in names])
        self.assertEqual(sorted(os.listdir(host)), sorted(names))
        for name in names:
            self.assertEqual(os.path.getsize(os.path.join(host, name)), 4, name)

    def test_a_download_that_ends_before_writing_anything_leaves_no_empty_file(self):
        host, folder = self.download_folder("interrupted")
        events = [("download", folder + r"\empty.bin", "none", "endless", "0"), ("interrupt", "1"), ("wait", "1000"),
                  ("close",)]
        r, record, _ = self.run_page("interrupted", events)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("download_interrupted 1 reason=network received=0", record)
        self.assertEqual(os.listdir(host), [], "the reservation is removed")

    def test_past_the_few_a_page_may_start_the_user_is_asked_once_and_the_answer_holds(self):
        # Attack: a page starts download after download by script. Three go unasked; the fourth
        # asks, the fifth joins that question; the answer settles both and holds for the sixth.
        folder = r"C:\users\someone\Downloads"
        for button, allowed in (("Allow", True), ("Deny", False)):
            with self.subTest(button=button):
                self.forget_answers()
                events = [*self.burst(folder, 1, 5), ("question", self.QUESTION), ("answer", self.QUESTION, button),
                          ("question", self.QUESTION), *self.burst(folder, 6, 1), ("question", self.QUESTION),
                          ("close",)]
                r, record, _ = self.run_page("burst-" + button, events)
                self.assertEqual(r.returncode, 0, r.stderr)
                downloads = [parse_line(l) for l in record if l.startswith("download ")]
                self.assertEqual([d.get("state") for d in downloads], [None, None, None, "deferred", "deferred", None])
                self.assertEqual([d["cancel"] for d in downloads], ["0", "0", "0", "0", "0", "0" if allowed else "1"])
                self.assertEqual(self.lines_of(record, "question"), ["shown=1", "shown=0", "shown=0"],
                                 "one question for both, gone with the answer, not put again")
                self.assertEqual(self.lines_of(record, "answer"), [button + " clicked=1"])
                answered = index_of(record, "answer")
                completed = [parse_line(l) for l in record[answered:] if l.startswith("download_deferral_completed ")]
                self.assertEqual([(c["index"], c["cancel"]) for c in completed],
                                 [(str(n), "0" if allowed else "1") for n in (4, 5)])
                self.assertEqual([l for l in record if l.startswith("download_deferral_dropped ")], [])

    def test_a_download_the_user_clicks_for_is_never_asked_about_nor_counted(self):
        # Past the unasked three, the user's click on an attachment starts at once; a later one
        # the page starts is still past the few.
        folder = r"C:\users\someone\Downloads"
        attachment = ORIGIN + "/files/report.pdf"
        events = [*self.burst(folder, 1, 3), ("user_download", attachment, folder + r"\report.pdf", "10"),
                  ("question", self.QUESTION), *self.burst(folder, 5, 1), ("question", self.QUESTION), ("close",)]
        r, record, _ = self.run_page("user-download", events)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("navigation_starting %s hr=0x00000000 cancel=0 user=1" % attachment, record)
        downloads = {d["index"]: d for d in (parse_line(l) for l in record if l.startswith("download "))}
        self.assertEqual((downloads["4"].get("state"), downloads["4"]["cancel"]), (None, "0"))
        self.assertEqual(downloads["6"].get("state"), "deferred")
        self.assertEqual(self.lines_of(record, "question"), ["shown=0", "shown=1"])

    def test_the_answer_is_kept_for_the_next_run_in_the_data_folder(self):
        folder = r"C:\users\someone\Downloads"
        first = [*self.burst(folder, 1, 4), ("question", self.QUESTION), ("answer", self.QUESTION, "Deny"), ("close",)]
        r, record, _ = self.run_page("burst-kept-1", first)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(self.lines_of(record, "answer"), ["Deny clicked=1"])
        stores = glob.glob(os.path.join(local_app_data(), "*", "permission-answers"))
        self.assertEqual(len(stores), 1, stores)
        with open(stores[0], encoding="utf-8") as f:
            self.assertIn("deny\tdownloads\t" + ORIGIN + "\n", f.read())
        second = [*self.burst(folder, 1, 4), ("question", self.QUESTION), ("close",)]
        r, record, _ = self.run_page("burst-kept-2", second)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(self.lines_of(record, "question"), ["shown=0"], "not asked again")
        fourth = parse_line(next(l for l in record if l.startswith("download 4 ")))
        self.assertEqual((fourth.get("state"), fourth["cancel"]), (None, "1"))

    def test_the_windows_close_while_the_download_question_is_shown_ends_the_program_with_0(self):
        # Attack: the page keeps the question up, and the window manager's close did nothing.
        folder = r"C:\users\someone\Downloads"
        events = [*self.burst(folder, 1, 4), ("question", self.QUESTION), ("wm_close",)]
        started = time.monotonic()
        r, record, _ = self.run_page("burst-closed", events)
        seconds = time.monotonic() - started
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(self.lines_of(record, "question"), ["shown=1"])
        closed = index_of(record, "wm_close")
        # The waiting download is refused on the way out, before the web view closes.
        self.assertIn("download_deferral_completed 4 cancel=1 path=%s\\burst-4.bin" % folder, record[closed:])
        self.assertIn("controller_close", record[closed:])
        self.assertLess(record.index(next(l for l in record if l.startswith("download_deferral_completed "))),
                        record.index("controller_close"))
        self.assertEqual([l for l in record if l.startswith("download_deferral_dropped ")], [])
        # Far less than the time limit a close that did nothing would run into.
        self.assertLess(seconds, 60, record)

    GIB = 1 << 30

    def download_folder(self, name):
        host = os.path.join(self.tmp, name)
        os.makedirs(host, exist_ok=True)
        return host, windows_path(host)

    def test_an_endless_download_is_stopped_with_the_margin_kept_and_the_user_told_once(self):
        # Attack: a response that never ends, saved as a download, fills the disk. The fake disk
        # (8 GiB, margin 1 GiB) has 256 MiB to spare; the download writes 8 MiB every 20 ms, which
        # fills it within the run unless stopped.
        host, folder = self.download_folder("endless")
        env = {"QUILLORY_WV2_DOUBLE_DISK": "%d %d" % (8 * self.GIB, self.GIB + (256 << 20)),
               "QUILLORY_WV2_DOUBLE_WATCH_NOTICES": "1"}
        events = [("download", folder + r"\endless.bin", "none", "endless", str(8 << 20)), ("wait", "5000"),
                  ("close",)]
        r, record, _ = self.run_page("endless-download", events, env=env)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual([l for l in record if l.startswith("download_interrupted ")], [], "the disk never filled")
        cancelled = [parse_line(l) for l in record if l.startswith("download_cancelled ")]
        self.assertEqual(len(cancelled), 1, record)
        self.assertGreater(int(cancelled[0]["received"]), 0, "it ran before it was stopped")
        self.assertGreaterEqual(int(cancelled[0]["available"]), self.GIB, "the margin is kept")
        self.assertEqual(os.listdir(host), [], "the partial file is removed")
        notices = [parse_line(l) for l in record if l.startswith("notify_icon ")]
        told = [n for n in notices if n["title"]]
        self.assertEqual(len(told), 1, notices)
        self.assertEqual(told[0]["title"], "Download stopped")
        # The record writes the quotation marks as escapes.
        self.assertIn("\\u201Cendless.bin\\u201D was stopped and deleted", told[0]["text"])
        self.assertIn("has to keep 1.00 GB free", told[0]["text"])
        self.assertEqual(told[0]["window"], "window")
        # The notices' icon goes with the window.
        self.assertEqual([n["message"] for n in notices], ["add", "delete"], notices)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
