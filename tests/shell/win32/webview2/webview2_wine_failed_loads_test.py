#!/usr/bin/python3
"""What the program does under Wine for a client left open all day, against the runtime test
double: a top-level load the network failed comes back by itself (and nothing else is tried
again), the web view's memory goes low while the window is out of sight, and a notification
shown while another window is in front flashes the taskbar button.

usage: webview2_wine_failed_loads_test.py FIXTURE_EXE DOUBLE_DLL ARTIFACT_DIR [QUILLORY_EXE]   (under with-xvfb)
"""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "harness"))
from runtime_double import assert_verdict, index_of, lines_of, parse_record, remove_record  # noqa: E402
from webview2_wine import (  # noqa: E402
    QUILLORY, windows_path, wine, WithRuntimeFolders, ORIGIN,
)

CANNOT_CONNECT = 12
CERTIFICATE_IS_INVALID = 5
OPERATION_CANCELED = 14


@unittest.skipUnless(QUILLORY, "the program was not built")
class AllDayUnderWine(WithRuntimeFolders):
    PREFIX = "quillory-all-day-"
    START = ORIGIN + "/login"

    def setUp(self):
        super().setUp()
        self.runtimes.register([("HKCU", "stable", "stable")])

    def run_client(self, name, events, failing=(), navigations=(), env=None):
        """The program against the double, which raises EVENTS (then the page's close request);
        FAILING: (address, status, count) whose next navigations fail; NAVIGATIONS: addresses
        the page navigates to after the start. The record, after the double's verdict."""
        record_path = os.path.join(self.tmp, name + ".record")
        remove_record(record_path)
        files = {"events": [*events, ("close",)], "failing": failing, "navigations": [(a,) for a in navigations]}
        for suffix, rows in files.items():
            with open(record_path + "." + suffix, "w", encoding="utf-8") as f:
                f.write("".join("\t".join(str(v) for v in row) + "\n" for row in rows))
        full_env = {"QUILLORY_WV2_DOUBLE_RECORD": windows_path(record_path),
                    "QUILLORY_WV2_DOUBLE_PAGE_EVENTS": windows_path(record_path + ".events"),
                    "QUILLORY_WV2_DOUBLE_FAILING": windows_path(record_path + ".failing"),
                    "QUILLORY_WV2_DOUBLE_NAVIGATIONS": windows_path(record_path + ".navigations"),
                    "QUILLORY_WV2_DOUBLE_PASSIVE": "1"}
        full_env.update(env or {})
        r = wine([QUILLORY], env=full_env, timeout=120)
        self.assertEqual(r.returncode, 0, r.stderr)
        assert_verdict(self, record_path)
        return r, parse_record(record_path)

    @staticmethod
    def navigates(record, uri=None):
        """The program's Navigate calls (of URI only, if given) as (address, ms)."""
        return [(l["uri"], int(l["at"])) for l in lines_of(record, "navigate") if uri is None or l["uri"] == uri]

    def test_a_failed_start_is_loaded_again_after_2_4_and_8_s_until_it_loads(self):
        # The start and the next two attempts fail; the third loads. Afterwards nothing more.
        r, record = self.run_client("backoff", [("pump", "26000")], failing=[(self.START, CANNOT_CONNECT, 3)])
        calls = self.navigates(record)
        self.assertEqual([a for a, _ in calls], [self.START] * 4, record)
        gaps = [b - a for (_, a), (_, b) in zip(calls, calls[1:])]
        # Each delay at least its base (never two attempts closer than 1.9 s), lengthened by at
        # most a quarter of it, with a little room for the loop.
        for gap, base in zip(gaps, (2000, 4000, 8000)):
            with self.subTest(base=base):
                self.assertGreaterEqual(gap, base - 100, gaps)
                self.assertLessEqual(gap, base * 1.25 + 500, gaps)
        completed = lines_of(record, "navigation_completed")
        self.assertEqual([(c["success"], c["status"]) for c in completed],
                         [("0", str(CANNOT_CONNECT))] * 3 + [("1", "0")])
        self.assertEqual(r.stderr, "")

    def test_the_retry_stops_once_a_load_succeeds(self):
        # Loaded at the first attempt (2 s): no attempt follows in the 6 s after, where a
        # schedule still running would have made one at about 4 s.
        _, record = self.run_client("stops", [("pump", "8500")], failing=[(self.START, CANNOT_CONNECT, 1)])
        calls = self.navigates(record)
        self.assertEqual([a for a, _ in calls], [self.START] * 2, record)
        self.assertGreaterEqual(calls[1][1] - calls[0][1], 1900)

    def test_a_certificate_error_a_cancelled_load_and_a_refused_navigation_are_not_retried(self):
        for status in (CERTIFICATE_IS_INVALID, OPERATION_CANCELED):
            with self.subTest(status=status):
                _, record = self.run_client("not-retried-%d" % status, [("pump", "5000")],
                                            failing=[(self.START, status, 5)])
                self.assertEqual([a for a, _ in self.navigates(record)], [self.START], record)

    def test_a_refused_navigation_is_not_retried_and_leaves_the_failed_load_waiting(self):
        # The start fails; the page then tries a foreign host, which the navigation policy refuses:
        # that navigation never started, so the failed start is still tried again.
        refused = "https://evil.example/"
        _, record = self.run_client("refused", [("pump", "4000")], failing=[(self.START, CANNOT_CONNECT, 1)],
                                    navigations=[refused])
        self.assertIn(OPERATION_CANCELED, [int(c["status"]) for c in lines_of(record, "navigation_completed")])
        self.assertEqual(self.navigates(record, refused), [])
        self.assertEqual([a for a, _ in self.navigates(record)], [self.START] * 2, record)

    def test_a_navigation_elsewhere_stops_the_schedule(self):
        # The start fails; the page then goes to another page of the service, which loads.
        _, record = self.run_client("elsewhere", [("pump", "5000")], failing=[(self.START, CANNOT_CONNECT, 5)],
                                    navigations=[ORIGIN + "/home"])
        self.assertEqual([a for a, _ in self.navigates(record)], [self.START], record)

    def test_a_reload_of_the_failed_page_is_the_attempt(self):
        # At once after the failed start the user reloads it with the runtime's keys; that
        # reload fails too, and counts as the first attempt: the program's next one comes about
        # 4 s after it, not 2 s after the start.
        _, record = self.run_client("reload", [("reload",), ("pump", "7000")], failing=[(self.START, CANNOT_CONNECT, 2)])
        calls = self.navigates(record)
        self.assertEqual([a for a, _ in calls], [self.START] * 2, record)
        self.assertGreaterEqual(calls[1][1] - calls[0][1], 3900, calls)
        started = lines_of(record, "navigation_starting", uri=self.START)
        self.assertEqual(len(started), 3, record)

    def test_out_of_sight_the_memory_level_is_low_and_back_to_normal_after(self):
        events = [("window", "minimize"), ("pump", "300"), ("window", "restore"), ("pump", "300"),
                  ("window", "hide"), ("pump", "300"), ("window", "show"), ("pump", "300")]
        _, record = self.run_client("memory", events)
        # What the program set while the window was minimised, restored, hidden, shown.
        during = {}
        for action in ("minimize", "restore", "hide", "show"):
            done = index_of(record, "window", action=action)
            begun = max(i for i in range(done) if record[i].startswith("raise "))
            during[action] = [l["level"] for l in lines_of(record[begun:done], "memory_usage_target_level")]
        self.assertEqual(during, {"minimize": ["1"], "restore": ["0"], "hide": ["1"], "show": ["0"]}, record)
        self.assertEqual(len(lines_of(record, "memory_usage_target_level")), 4, record)

    def test_a_runtime_without_the_memory_level_changes_nothing(self):
        r, record = self.run_client("memory-old", [("window", "minimize"), ("pump", "300"), ("window", "restore")],
                                    env={"QUILLORY_WV2_DOUBLE_WEBVIEW": "18"})
        self.assertEqual(lines_of(record, "memory_usage_target_level"), [])
        self.assertEqual(r.stderr, "")

    def test_a_notification_flashes_the_taskbar_button_only_while_another_window_is_in_front(self):
        events = [("foreground", "other"), ("notification",), ("pump", "300"),
                  ("foreground", "window"), ("notification",), ("pump", "300")]
        _, record = self.run_client("flash", events, env={"QUILLORY_WV2_DOUBLE_WATCH_FLASH": "1"})
        self.assertEqual([l["is_foreground"] for l in lines_of(record, "foreground")], ["1", "1"], record)
        flashes = lines_of(record, "flash_window")
        # FLASHW_TRAY | FLASHW_TIMERNOFG, until the window comes to the foreground.
        self.assertEqual(flashes, [{"window": "window", "flags": "0xE", "count": "0", "timeout": "0",
                                    "foreground": "other"}], record)
        self.assertLess(index_of(record, "flash_window"), index_of(record, "foreground", which="window"))
        notifications = lines_of(record, "notification")
        self.assertEqual([(n["hr"], n["handled"]) for n in notifications], [("0x00000000", "0")] * 2)
        # The page's script waits for the handler: it returns at once.
        self.assertTrue(all(int(n["ms"]) < 500 for n in notifications), notifications)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
