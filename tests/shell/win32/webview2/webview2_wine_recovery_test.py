#!/usr/bin/python3
"""What the program does under Wine when the runtime test double reports a failed process of
its web view.

usage: webview2_wine_recovery_test.py FIXTURE_EXE DOUBLE_DLL ARTIFACT_DIR [QUILLORY_EXE]   (under with-xvfb)
"""
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "harness"))
from runtime_double import assert_verdict, parse_line, parse_record, remove_record  # noqa: E402
from webview2_wine import (  # noqa: E402
    QUILLORY, windows_path, wine, WithRuntimeFolders, ORIGIN,
)


@unittest.skipUnless(QUILLORY, "the program was not built")
class RecoveryUnderWine(WithRuntimeFolders):
    """What the program does when the runtime double reports a failed process of its web view:
    the page the window showed comes back by a navigation, a gone browser process brings a
    whole new web view, within the limits; other processes are the runtime's affair."""
    PREFIX = "quillory-recovery-"
    START = ORIGIN + "/login"
    SHOWN = "https://quillory.app/inbox"  # the other service host: not the start address
    NOTICE = "failed more than 3 times within 60 s"

    def setUp(self):
        super().setUp()
        self.runtimes.register([("HKCU", "stable", "stable")])

    def run_failures(self, name, events, env=None, program=None, faults=()):
        record_path = os.path.join(self.tmp, name + ".record")
        events_path = os.path.join(self.tmp, name + ".events")
        table_path = os.path.join(self.tmp, name + ".navigations")
        remove_record(record_path)
        with open(events_path, "w", encoding="utf-8") as f:
            f.write("".join("\t".join(event) + "\n" for event in [*events, ("close",)]))
        with open(table_path, "w", encoding="utf-8") as f:
            f.write(self.SHOWN + "\n")
        full_env = {"QUILLORY_WV2_DOUBLE_RECORD": windows_path(record_path),
                    "QUILLORY_WV2_DOUBLE_PAGE_EVENTS": windows_path(events_path),
                    "QUILLORY_WV2_DOUBLE_NAVIGATIONS": windows_path(table_path),
                    "QUILLORY_WV2_DOUBLE_PASSIVE": "1"}
        full_env.update(env or {})
        r = wine([program or QUILLORY], env=full_env, timeout=120)
        assert_verdict(self, record_path, faults)
        return r, parse_record(record_path)

    @staticmethod
    def after(record, index):
        start = record.index(next(l for l in record if l.startswith("raise %d " % index)))
        end = next((i for i in range(start + 1, len(record)) if record[i].startswith("raise ")), len(record))
        return record[start + 1:end]

    @staticmethod
    def untimed(line):
        """A navigate line without its time."""
        return "navigate " + parse_line(line)["uri"] if line.startswith("navigate ") else line

    @classmethod
    def navigations(cls, lines):
        return [cls.untimed(l) for l in lines if l.startswith("navigate ") or l.startswith("navigation_starting ")]

    def reloaded(self, lines):
        return ["navigate " + self.SHOWN, "navigation_starting %s hr=0x00000000 cancel=0" % self.SHOWN]

    def test_an_exited_renderer_brings_the_page_back_and_other_processes_are_left_alone(self):
        events = [("process_failed", "1"), ("process_failed", "3"), ("process_failed", "6"),
                  ("process_failed", "4"), ("process_failed", "9")]
        r, record = self.run_failures("render-exited", events)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(self.navigations(self.after(record, 1)), self.reloaded(record), record)
        self.assertIn("process_failed 1 kind=1 hr=0x00000000", self.after(record, 1))
        for index, kind in [(2, 3), (3, 6), (4, 4), (5, 9)]:
            with self.subTest(kind=kind):
                self.assertEqual(self.after(record, index), ["process_failed %d kind=%d hr=0x00000000" % (index, kind)])
        self.assertEqual(r.stderr, "")

    def test_a_fourth_failure_within_the_minute_is_left_to_the_runtime_and_said_once(self):
        events = [("process_failed", "1")] * 5
        r, record = self.run_failures("render-limit", events)
        self.assertEqual(r.returncode, 0, r.stderr)
        for index in (1, 2, 3):
            self.assertEqual(self.navigations(self.after(record, index)), self.reloaded(record), index)
        for index in (4, 5):
            self.assertEqual(self.navigations(self.after(record, index)), [], index)
        lines = [l for l in r.stderr.splitlines() if self.NOTICE in l]
        self.assertEqual(len(lines), 1, r.stderr)
        self.assertIn("window 'main'", lines[0])

    # The runtime repeats its report while the renderer stays unresponsive: at 0, 6 and 10.5 s.
    HANG = [("process_failed", "2"), ("sleep", "6000"), ("process_failed", "2"), ("sleep", "4500"),
            ("process_failed", "2")]

    def lines_of(self, record, kind):
        return [l.split(" ", 2)[2] for l in record if l.startswith(kind + " ")]

    def test_a_hung_renderer_is_asked_about_after_the_grace_period_and_reloaded_only_on_reload(self):
        events = [("process_failed", "2"), ("sleep", "6000"), ("process_failed", "2"), ("hang_question",),
                  ("sleep", "4500"), ("process_failed", "2"), ("hang_question",), ("hang_answer", "wait"),
                  ("hang_question",), *self.HANG, ("hang_answer", "reload")]
        # The verdict (read by run_failures) holds no reload without the user's choice.
        r, record = self.run_failures("render-unresponsive", events)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(self.lines_of(record, "hang_question"), ["shown=0", "shown=1", "shown=0"], "at 6 s, 10.5 s, after Wait")
        self.assertEqual(self.lines_of(record, "hang_answer"), ["wait clicked=1", "reload clicked=1"])
        waited = record.index(next(l for l in record if l.startswith("hang_answer ") and " wait " in l))
        reloaded = record.index(next(l for l in record if l.startswith("hang_answer ") and " reload " in l))
        first = record.index(next(l for l in record if l.startswith("raise 1 ")))
        self.assertEqual(self.navigations(record[first:reloaded]), [], "nothing before Reload")
        self.assertEqual(self.navigations(record[reloaded:]), self.reloaded(record), "the page again on Reload")
        self.assertLess(waited, reloaded)

    def test_the_question_goes_by_itself_once_the_renderer_answers_again(self):
        # After the last report the runtime says nothing more: past the quiet gap (15 s) the
        # renderer answers again.
        events = [*self.HANG, ("hang_question",), ("sleep", "16000"), ("pump", "1500"), ("hang_question",)]
        r, record = self.run_failures("render-answers-again", events)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(self.lines_of(record, "hang_question"), ["shown=1", "shown=0"])
        self.assertEqual(self.navigations(record[record.index("raise 1 process_failed"):]), [])

    def test_the_windows_close_while_the_hang_question_is_shown_ends_the_program_with_0(self):
        # Attack: a hung page keeps the question up, and the window manager's close did nothing.
        events = [*self.HANG, ("hang_question",), ("wm_close",)]
        started = time.monotonic()
        r, record = self.run_failures("render-hung-closed", events)
        seconds = time.monotonic() - started
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(self.lines_of(record, "hang_question"), ["shown=1"])
        closed = record.index(next(l for l in record if l.startswith("wm_close ")))
        self.assertIn("controller_close", record[closed:], "the web view went with the window")
        # Gone by the close itself: the page's own close, which run_failures adds last, never came.
        self.assertEqual([l for l in record[closed:] if l.startswith("raise ")], [], record[closed:])
        self.assertEqual(self.navigations(record[closed:]), [], "nothing reloaded on the way out")
        # The run's 10.5 s of reports, and the program's start and end under Wine: far less than
        # the time limit a close that did nothing would run into.
        self.assertLess(seconds, 60, record)

    # The page ping: a literal, with a completion handler.
    PING = "execute_script handler=given 0"

    def pings(self, lines):
        return [l for l in lines if l == self.PING]

    def between(self, record, first, last):
        """The lines after the first one starting with FIRST, up to the first after it starting with LAST."""
        start = record.index(next(l for l in record if l.startswith(first)))
        end = next(i for i in range(start + 1, len(record)) if record[i].startswith(last))
        return record[start + 1:end]

    def test_a_page_that_answers_is_pinged_every_few_seconds_and_nobody_is_asked(self):
        r, record = self.run_failures("ping-answered", [("wait", "12000"), ("hang_question",)])
        self.assertEqual(r.returncode, 0, r.stderr)
        pings = self.pings(record)
        # At 5 s after the window was shown, then 5 s after each answer.
        self.assertEqual(len(pings), 2, record)
        completed = [l for l in record if l.startswith("execute_script_completed ")]
        self.assertEqual(len(completed), 2, record)
        self.assertEqual(self.lines_of(record, "hang_question"), ["shown=0"])

    def test_an_unanswered_ping_asks_after_the_grace_period_and_its_answer_closes_the_question(self):
        # Shown at 0: the ping goes at 5 s and is held; the question is due at 15 s.
        events = [("hold_scripts",), ("wait", "13000"), ("hang_question",), ("wait", "4000"), ("hang_question",),
                  ("release_scripts",), ("wait", "1500"), ("hang_question",)]
        r, record = self.run_failures("ping-held", events)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(self.lines_of(record, "hang_question"), ["shown=0", "shown=1", "shown=0"],
                         "at 13 s, 17 s, after the answer")
        held = self.between(record, "scripts_held ", "scripts_released ")
        self.assertEqual(len(self.pings(held)), 1, "one ping at a time, never another behind it")
        self.assertEqual(self.navigations(record[record.index(next(l for l in record if l.startswith("raise 1 "))):]),
                         [], "nothing is loaded")
        released = record.index(next(l for l in record if l.startswith("scripts_released ")))
        self.assertIn("execute_script_completed 1 0x00000000", record[released:])

    def test_after_wait_an_unanswered_ping_asks_again_only_a_grace_period_later(self):
        # Asked at 15 s; Wait at 17 s; not again before 27 s; Reload then loads the page.
        events = [("hold_scripts",), ("wait", "17000"), ("hang_question",), ("hang_answer", "wait"),
                  ("wait", "8000"), ("hang_question",), ("wait", "4000"), ("hang_question",),
                  ("hang_answer", "reload")]
        r, record = self.run_failures("ping-wait", events)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(self.lines_of(record, "hang_question"), ["shown=1", "shown=0", "shown=1"],
                         "at 17 s, 25 s, 29 s")
        self.assertEqual(self.lines_of(record, "hang_answer"), ["wait clicked=1", "reload clicked=1"])
        reloaded = record.index(next(l for l in record if l.startswith("hang_answer ") and " reload " in l))
        self.assertEqual(len(self.pings(record[:reloaded])), 1, "the one ping stays unanswered")
        self.assertEqual(self.navigations(record[reloaded:]), self.reloaded(record), "the page again on Reload")

    def test_no_ping_goes_while_the_window_is_minimised(self):
        events = [("hold_scripts",), ("window", "minimize"), ("wait", "20000"), ("hang_question",),
                  ("window", "restore"), ("wait", "7000"), ("hang_question",), ("release_scripts",)]
        r, record = self.run_failures("ping-minimised", events)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(self.lines_of(record, "window"), ["minimize done=1 iconic=1", "restore done=1 iconic=0"])
        self.assertEqual(self.pings(self.between(record, "window ", "window ")), [], "none while minimised")
        self.assertEqual(len(self.pings(self.between(record, "raise 5 window", "raise 8 "))), 1,
                         "one again 5 s after the window is back")
        self.assertEqual(self.lines_of(record, "hang_question"), ["shown=0", "shown=0"])

    def segments(self, record):
        """The record cut at each environment creation."""
        starts = [i for i, l in enumerate(record) if l.startswith("entry ")]
        return [record[a:b] for a, b in zip(starts, starts[1:] + [len(record)])]

    def test_a_gone_browser_process_brings_a_new_web_view_like_the_first(self):
        r, record = self.run_failures("browser-exited", [("process_failed", "0")])
        self.assertEqual(r.returncode, 0, r.stderr)
        # The verdict (read by run_failures): every object of the dead web view released,
        # nothing called on it after the exit.
        first, second = self.segments(record)
        self.assertIn("browser_process_started", second)

        def setup(lines):
            """What the program handed the runtime for one web view, up to its first Navigate."""
            end = next(i for i, l in enumerate(lines) if l.startswith("navigate "))
            kept = ("entry ", "option ", "add_", "setting ", "preferred_color_scheme ", "create_controller",
                    "put_allow_external_drop ", "navigate ")
            return [self.untimed(l) for l in lines[:end + 1] if l.startswith(kept) and not l.startswith("add_script ")]
        self.assertEqual([len([l for l in part if l.startswith("add_script ")]) for part in (first, second)], [4, 4])
        self.assertEqual(setup(second), [l.replace("add_navigation_starting 1", "add_navigation_starting 2")
                                         for l in setup(first)])
        self.assertIn("add_process_failed", setup(first))
        self.assertIn("put_allow_external_drop 0", setup(second))
        self.assertEqual(setup(second)[-1], "navigate " + self.START)
        self.assertIn("navigation_starting %s hr=0x00000000 cancel=0" % self.START, second)
        # The same scripts, the bridge's key included.
        for n in range(1, 5):
            with open("%s.script%d" % (os.path.join(self.tmp, "browser-exited.record"), n), encoding="utf-8") as a, \
                    open("%s.script%d" % (os.path.join(self.tmp, "browser-exited.record"), n + 4),
                         encoding="utf-8") as b:
                self.assertEqual(a.read(), b.read(), n)
        # The rest of the run went on in the new web view, which closed with the window.
        self.assertEqual(record[-1], "controller_close")

    def test_a_call_on_the_controller_inside_the_browser_exit_report_is_a_fault(self):
        # The runtime has lost its browser process when it reports the exit: this build moves
        # focus into the web view from inside that report, and the double must refuse it.
        program = os.path.join(os.path.dirname(QUILLORY), "quillory-fault-browser-exit-call.exe")
        if not os.path.exists(program):
            self.skipTest("the failure-injecting build was not built")
        r, record = self.run_failures("browser-exit-call", [("process_failed", "0")], program=program,
                                      faults=["call_after_browser_exit ICoreWebView2Controller"])
        self.assertEqual(r.returncode, 0, r.stderr)
        exited = record.index("browser_process_exited")
        self.assertTrue(record[exited + 1].startswith("process_failed 1 kind=0 hr="), record[exited:])

    def test_a_new_web_view_that_cannot_be_made_is_fatal(self):
        r, record = self.run_failures("browser-exited-fails", [("process_failed", "0")],
                                              env={"QUILLORY_WV2_DOUBLE_FAIL_AGAIN": "80004005"})
        self.assertEqual(r.returncode, 101, r.stderr)
        self.assertIn("the web view of window 'main' could not be made again after its browser process ended", r.stderr)
        self.assertIn("0x80004005", r.stderr)
        self.assertEqual(len(self.segments(record)), 2)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
