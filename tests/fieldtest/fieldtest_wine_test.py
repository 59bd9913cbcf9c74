#!/usr/bin/python3
"""quillory-fieldtest.exe under Wine, against the WebView2 runtime test double.

The double is registered in the test prefix as an installed runtime, so the field test finds
it the normal way. It runs no page script and takes no input: the field test must pass what
the double can model and skip the rest, saying why; builds with a product function replaced
at link time must fail exactly the scenarios that show the fault.

usage: fieldtest_wine_test.py FIELDTEST_EXE DOUBLE_DLL FAULT_POLICY_EXE FAULT_SETTINGS_EXE   (under with-xvfb)
"""
import json
import os
import shutil
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "harness"))
import webview2_wine as wv  # noqa: E402  (the prefix and registry helpers)
from runtime_double import assert_verdict, parse_record, remove_record  # noqa: E402

FIELDTEST, DOUBLE_DLL, FAULT_POLICY, FAULT_SETTINGS = sys.argv[1:5] if len(sys.argv) >= 5 else (None,) * 4
wv.DOUBLE_DLL = DOUBLE_DLL

# What the double can model, and so must pass; the rest is skipped with the double named.
MODELLED = ["environment", "external_drop", "color_scheme", "zoom", "navigations", "memory_level", "window_move"]
SKIPPED = ["page_scripts_first", "refused_redirect", "bridge_refused", "hostile_page", "window_open",
           "download", "title", "notification_flash", "window_close"]
ORDER = ["environment", "page_scripts_first", "external_drop", "color_scheme", "zoom", "navigations",
         "refused_redirect", "bridge_refused", "hostile_page", "window_open", "download", "title",
         "memory_level", "notification_flash", "window_move", "window_close"]


class FieldTestUnderWine(wv.WithRuntimeFolders):
    PREFIX = "fieldtest-wine-"

    def setUp(self):
        super().setUp()
        self.runtimes.register([("HKCU", "stable", "stable")])
        self.record = os.path.join(self.tmp, "record")
        remove_record(self.record)

    def run_fieldtest(self, program, args=None, env=None, copy_to=None):
        if copy_to:
            os.makedirs(copy_to, exist_ok=True)
            program = shutil.copy(program, os.path.join(copy_to, "quillory-fieldtest.exe"))
        report = os.path.join(self.tmp, "report.json")
        if os.path.exists(report):
            os.unlink(report)
        if args is None:
            args = ["--report", wv.windows_path(report), "--no-message-box"]
        full_env = {"QUILLORY_WV2_DOUBLE_RECORD": wv.windows_path(self.record), "QUILLORY_WV2_DOUBLE_PASSIVE": "1"}
        full_env.update(env or {})
        r = wv.wine([program] + args, env=full_env, timeout=240)
        # Whatever the scenarios found, the runtime must have been used as it demands (a
        # navigation before the page scripts' completions, say, shows only here).
        if any(line.startswith("entry ") for line in parse_record(self.record)):
            assert_verdict(self, self.record)
        return r, report

    def load(self, report):
        self.assertTrue(os.path.exists(report), "no report written")
        with open(report, encoding="utf-8") as f:
            data = json.load(f)
        return data, {s["id"]: s for s in data["scenarios"]}

    def assert_statuses(self, scenarios, failing=()):
        self.assertEqual(list(scenarios), ORDER)
        for name in MODELLED:
            expected = "FAIL" if name in failing else "PASS"
            self.assertEqual(scenarios[name]["status"], expected, scenarios[name])
            self.assertTrue(scenarios[name]["evidence"], name)
        for name in SKIPPED:
            self.assertEqual(scenarios[name]["status"], "SKIP", scenarios[name])
            self.assertIn("runtime test double", scenarios[name]["evidence"])

    def test_the_double_passes_what_it_models_and_the_rest_is_skipped_with_the_reason(self):
        r, report = self.run_fieldtest(FIELDTEST)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        data, scenarios = self.load(report)
        self.assert_statuses(scenarios)
        self.assertEqual(data["summary"], {"pass": len(MODELLED), "fail": 0, "skip": len(SKIPPED)})
        self.assertEqual(data["exit_code"], 0)
        self.assertEqual(data["runtime"]["version"], "143.0.3650.58")
        self.assertTrue(data["runtime"]["module"].endswith("EmbeddedBrowserWebView.dll"), data["runtime"])
        self.assertIn("page-script", data["runtime"]["test_double_limits"])
        self.assertRegex(data["windows"], r"^10\.0\.\d+$")
        self.assertIsInstance(data["dpi"], int)
        # The evidence names what was seen, not only that it held.
        self.assertIn("AllowExternalDrop reads back FALSE", scenarios["external_drop"]["evidence"])
        self.assertIn("IsZoomControlEnabled reads back FALSE", scenarios["zoom"]["evidence"])
        self.assertIn("refused https://quillory-fieldtest.example/refused: stayed at", scenarios["navigations"]["evidence"])
        self.assertIn("PreferredColorScheme 1", scenarios["color_scheme"]["evidence"])
        # The summary reached the console it was started from.
        self.assertIn("Quillory field test: 7 passed, 0 failed, 9 skipped", r.stdout)
        self.assertIn("SKIP  bridge_refused: the runtime test double runs no page script", r.stdout)
        # The runtime was started (run_fieldtest read its verdict), with the field test's own data folder.
        record = parse_record(self.record)
        entry = [line for line in record if line.startswith("entry ")]
        self.assertEqual(len(entry), 1, record)
        self.assertTrue(entry[0].endswith("\\app.quillory.desktop.fieldtest"), entry[0])
        # Every navigation went to the product's check: refused ones were cancelled there.
        started = [line for line in record if line.startswith("navigation_starting ")]
        self.assertIn("navigation_starting https://quillory-fieldtest.example/refused hr=0x00000000 cancel=1", started)
        self.assertIn("navigation_starting https://quillory.app/fieldtest/page.html?apex hr=0x00000000 cancel=0", started)
        self.assertIn("notify_parent_window_position_changed", record)

    def test_the_report_lands_beside_the_program_by_default(self):
        folder = os.path.join(self.tmp, "copied")
        r, _ = self.run_fieldtest(FIELDTEST, args=[], env={"QUILLORY_FIELDTEST_NO_MESSAGE_BOX": "1"}, copy_to=folder)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        data, scenarios = self.load(os.path.join(folder, "quillory-fieldtest-report.json"))
        self.assert_statuses(scenarios)

    def test_dark_app_mode_is_what_the_page_gets(self):
        wv.regedit([r"[HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize]",
                    '"AppsUseLightTheme"=dword:00000000'])
        r, report = self.run_fieldtest(FIELDTEST)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        _, scenarios = self.load(report)
        self.assertIn("system: dark app mode", scenarios["color_scheme"]["evidence"])
        self.assertIn("PreferredColorScheme 2", scenarios["color_scheme"]["evidence"])

    def test_a_policy_that_allows_everything_fails_the_navigations(self):
        r, report = self.run_fieldtest(FAULT_POLICY)
        self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
        data, scenarios = self.load(report)
        self.assert_statuses(scenarios, failing=["navigations"])
        self.assertIn("refused https://quillory-fieldtest.example/refused: the page left", scenarios["navigations"]["evidence"])
        self.assertEqual(data["summary"]["fail"], 1)
        self.assertIn("FAIL  navigations:", r.stdout)

    def test_zoom_and_drops_left_on_fail_their_scenarios(self):
        r, report = self.run_fieldtest(FAULT_SETTINGS)
        self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
        _, scenarios = self.load(report)
        self.assert_statuses(scenarios, failing=["zoom", "external_drop"])
        self.assertEqual(scenarios["zoom"]["evidence"], "IsZoomControlEnabled reads back TRUE")
        self.assertEqual(scenarios["external_drop"]["evidence"], "AllowExternalDrop reads back TRUE")

    def test_a_scenario_that_never_reports_is_ended_by_the_watchdog(self):
        # The double hides its limits: the field test takes it for a runtime that runs page
        # script, and the bridge page's report never comes.
        r, report = self.run_fieldtest(FIELDTEST, env={"QUILLORY_WV2_DOUBLE_HIDE_LIMITS": "1"},
                                       args=["--report", wv.windows_path(os.path.join(self.tmp, "report.json")),
                                             "--no-message-box", "--only", "bridge_refused,external_drop"])
        self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
        data, scenarios = self.load(report)
        self.assertEqual(list(scenarios), ["external_drop", "bridge_refused"])
        self.assertEqual(scenarios["external_drop"]["status"], "PASS")
        self.assertEqual(scenarios["bridge_refused"]["status"], "FAIL")
        self.assertEqual(scenarios["bridge_refused"]["evidence"], "watchdog: no result within 30 s")
        self.assertGreaterEqual(scenarios["bridge_refused"]["seconds"], 30)
        self.assertIsNone(data["runtime"]["test_double_limits"])
        self.assertIn("FAIL  bridge_refused: watchdog: no result within 30 s", r.stdout)

    def test_without_a_runtime_the_report_says_so_and_no_dialog_waits(self):
        wv.clean_registry()
        r, report = self.run_fieldtest(FIELDTEST)
        self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
        data, scenarios = self.load(report)
        self.assertEqual(list(scenarios), ORDER)
        self.assertEqual(scenarios["environment"]["status"], "FAIL")
        self.assertTrue(scenarios["environment"]["evidence"].startswith("no WebView2 runtime was found (none: "),
                        scenarios["environment"])
        for name in ORDER[1:]:
            self.assertEqual(scenarios[name], dict(scenarios[name], status="SKIP", evidence="not run: no WebView2 runtime"))
        self.assertEqual(parse_record(self.record), [], "no runtime was started")

    def test_a_bad_argument_is_refused_before_any_window(self):
        r, report = self.run_fieldtest(FIELDTEST, args=["--no-message-box", "--bogus"])
        self.assertEqual(r.returncode, 2, r.stdout + r.stderr)
        self.assertIn("unknown argument: --bogus", r.stdout)
        self.assertIn("usage: quillory-fieldtest.exe", r.stdout)
        self.assertFalse(os.path.exists(report))
        self.assertEqual(parse_record(self.record), [], "the runtime was never started")
        r, _ = self.run_fieldtest(FIELDTEST, args=["--no-message-box", "--report"])
        self.assertEqual(r.returncode, 2, r.stdout + r.stderr)
        self.assertIn("--report needs a path", r.stdout)
        r, _ = self.run_fieldtest(FIELDTEST, args=["--no-message-box", "--only", "zoom,nothing"])
        self.assertEqual(r.returncode, 2, r.stdout + r.stderr)
        self.assertIn("unknown scenario: nothing", r.stdout)
        self.assertEqual(parse_record(self.record), [], "the runtime was never started")


if __name__ == "__main__":
    del sys.argv[1:5]
    unittest.main()
