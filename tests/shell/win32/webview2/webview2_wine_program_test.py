#!/usr/bin/python3
"""The program under Wine: its window's web view put to the service's navigation policy,
its start without a runtime, and the DLLs it loads.

usage: webview2_wine_program_test.py FIXTURE_EXE DOUBLE_DLL ARTIFACT_DIR [QUILLORY_EXE]   (under with-xvfb)
"""
import os
import shutil
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "harness"))
from runtime_double import assert_verdict, index_of, parse_record, remove_record  # noqa: E402
from webview2_wine import (  # noqa: E402
    DOUBLE_DLL, QUILLORY, DEFAULT_ARGUMENTS, RUNTIME_MISSING, windows_path, wine, local_app_data,
    WithRuntimeFolders, runtime_missing_dialog,
)


PLANTED = (os.path.join(os.path.dirname(DOUBLE_DLL), "..", "planted-dll", "planted.dll")
           if DOUBLE_DLL else None)


@unittest.skipUnless(QUILLORY, "the program was not built")
class QuilloryUnderWine(WithRuntimeFolders):
    """The program itself: its window's web view put to the service's navigation policy."""
    PREFIX = "quillory-wine-"

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.folder = os.path.join(local_app_data(), "app.quillory.desktop")

    def setUp(self):
        super().setUp()
        shutil.rmtree(self.folder, ignore_errors=True)

    def test_without_a_runtime_the_dialog_then_a_failed_start(self):
        code, err = runtime_missing_dialog(self, [QUILLORY], "runtime-missing-dialog.png")
        self.assertEqual(code, 101)
        self.assertEqual(err.strip().splitlines()[-1],
                         "Failed to setup app: error encountered during setup hook: " + RUNTIME_MISSING)
        self.assertTrue(os.path.isdir(self.folder))
        self.assertEqual(os.listdir(self.folder), [])

    def test_navigations_are_cancelled_exactly_where_the_policy_refuses(self):
        self.runtimes.register([("HKCU", "stable", "stable")])
        # (address, refused?) for the deployment's hosts www.quillory.app and quillory.app.
        table = [
            ("https://quillory.app/x", 0), ("https://WWW.QUILLORY.APP/a?b#c", 0), ("https://www.quillory.app:443/", 0),
            ("https://%77ww.quillory.app/", 0), ("https://user:pw@quillory.app/", 0),
            ("http://www.quillory.app/", 1), ("https://www.quillory.app:8443/", 1), ("https://evil.example/", 1),
            ("https://www.quillory.app./", 1), ("https://quillory.app@evil.example/", 1),
            ("https://sub.quillory.app/", 1), ("https://[::1]/", 1), ("blob:https://www.quillory.app/1", 1),
            ("about:blank", 1), ("https://exa mple.com/", 1), ("not an address", 1),
            ("https://www.quillory.app/\\uD800", 1),
        ]
        record_path = os.path.join(self.tmp, "record")
        table_path = os.path.join(self.tmp, "navigations")
        with open(table_path, "w", encoding="utf-8") as f:
            f.write("".join(address + "\n" for address, _ in table))
        remove_record(record_path)
        r = wine([QUILLORY], env={"QUILLORY_WV2_DOUBLE_RECORD": windows_path(record_path),
                                  "QUILLORY_WV2_DOUBLE_NAVIGATIONS": windows_path(table_path)}, timeout=120)
        self.assertEqual(r.returncode, 0, r.stderr)
        assert_verdict(self, record_path)
        record = parse_record(record_path)
        entry = [l for l in record if l.startswith("entry ")]
        self.assertEqual(len(entry), 1, record)
        self.assertTrue(entry[0].endswith("\\app.quillory.desktop"), entry[0])
        self.assertTrue(os.path.isdir(self.folder))
        options = dict(line.split(" ", 2)[1:] for line in record if line.startswith("option "))
        self.assertEqual(options["AdditionalBrowserArguments"], DEFAULT_ARGUMENTS)
        self.assertEqual(options["TargetCompatibleBrowserVersion"], "143.0.3650.58")
        self.assertEqual(options["ReleaseChannels"], "15")
        started = [l for l in record if l.startswith("navigation_starting ")]
        expected = ["navigation_starting https://www.quillory.app/login hr=0x00000000 cancel=0"] + [
            "navigation_starting %s hr=0x00000000 cancel=%d" % (address, refused) for address, refused in table]
        self.assertEqual(started, expected)
        # Top-level navigations only, each event subscribed once; no frame's.
        self.assertEqual([l for l in record if l.startswith("add_navigation") or l.startswith("unimplemented")],
                         ["add_navigation_starting 1", "add_navigation_completed"])
        # Moving the window tells the runtime, so that its pop-ups follow.
        self.assertIn("notify_parent_window_position_changed", record[record.index("moving"):record.index("moved")])
        self.assertLess(record.index("preferred_color_scheme 1"), index_of(record, "navigate", uri="https://www.quillory.app/login"))

    @unittest.skipUnless(QUILLORY and PLANTED and os.path.exists(PLANTED), "the program or the planted DLL was not built")
    def test_dlls_planted_beside_the_program_are_never_loaded(self):
        # The program in a folder (a Downloads folder, say) next to DLLs named like the
        # system's that it looks functions up in; Wine loads such a copy only where the
        # override prefers native ones, as Windows would for any DLL found beside the program.
        folder = os.path.join(self.tmp, "Downloads")
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        program = os.path.join(folder, "quillory.exe")
        shutil.copy(QUILLORY, program)
        control = os.path.join(folder, "load-by-name.exe")
        shutil.copy(os.path.join(os.path.dirname(PLANTED), "load-by-name.exe"), control)
        report = os.path.join(self.tmp, "planted-report")

        def run(names, env, command=(program,)):
            for name in names:
                shutil.copy(PLANTED, os.path.join(folder, name + ".dll"))
            if os.path.exists(report):
                os.unlink(report)
            overrides = ",".join(names) + "=n,b;mscoree,mshtml="
            r = wine(list(command), env=dict(env, WINEDLLOVERRIDES=overrides,
                                         QUILLORY_PLANTED_REPORT=windows_path(report)), timeout=120)
            for name in names:
                os.unlink(os.path.join(folder, name + ".dll"))
            loaded = []
            if os.path.exists(report):
                with open(report, encoding="utf-16-le") as f:
                    loaded = [line.rsplit("\\", 1)[-1].lower() for line in f.read().splitlines() if line]
            return r, loaded

        # The planted DLLs do announce themselves: loaded by bare name, the ordinary search
        # finds them beside the program that asks.
        r, loaded = run(["version", "bcrypt", "dbghelp"], {}, (control, "version.dll", "bcrypt.dll", "dbghelp.dll"))
        self.assertEqual(loaded, ["version.dll", "bcrypt.dll", "dbghelp.dll"], r.stderr)
        # The bridge key comes from bcrypt.dll, which the program looked up by bare name
        # before. (version.dll, shcore.dll and uxtheme.dll cannot be tried this way under Wine:
        # Wine's own DLLs import them, and with the override they load the planted copy
        # before the program runs.)
        self.runtimes.register([("HKCU", "stable", "stable")])
        record_path = os.path.join(self.tmp, "planted.record")
        remove_record(record_path)
        # The runtime's client DLL, inside the program, loads dbghelp.dll by bare name (the
        # double does, as a real client DLL or a system DLL may): the program's process-wide
        # search path leaves its own folder out, so the system's copy comes instead.
        r, loaded = run(["bcrypt", "dbghelp"], {
            "WEBVIEW2_BROWSER_EXECUTABLE_FOLDER": self.runtimes.folder["fixed"],
            "QUILLORY_WV2_DOUBLE_LOAD_BY_NAME": "dbghelp.dll",
            "QUILLORY_WV2_DOUBLE_RECORD": windows_path(record_path)})
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(loaded, [])
        assert_verdict(self, record_path)
        record = parse_record(record_path)
        self.assertIn("runtime_type=1", " ".join(record))
        by_name = [l for l in record if l.startswith("load_by_name ")]
        self.assertEqual(len(by_name), 1, record)
        self.assertTrue(by_name[0].lower().endswith("\\system32\\dbghelp.dll"), by_name[0])

    def test_a_fatal_error_while_deciding_a_navigation_stops_the_program(self):
        # This build's navigation policy raises a fatal error on its first decision (the
        # start address): the program must stop with it, not merely cancel the navigation.
        program = os.path.join(os.path.dirname(QUILLORY), "quillory-fault-policy.exe")
        if not os.path.exists(program):
            self.skipTest("the failure-injecting build was not built")
        self.runtimes.register([("HKCU", "stable", "stable")])
        record_path = os.path.join(self.tmp, "record-fatal-navigation")
        table_path = os.path.join(self.tmp, "navigations-after-fatal")
        with open(table_path, "w", encoding="utf-8") as f:
            f.write("https://www.quillory.app/home\n")
        remove_record(record_path)
        r = wine([program], env={"QUILLORY_WV2_DOUBLE_RECORD": windows_path(record_path),
                                 "QUILLORY_WV2_DOUBLE_NAVIGATIONS": windows_path(table_path)}, timeout=120)
        self.assertEqual(r.returncode, 101, r.stderr)
        # Ended by a fatal error, the program still closes the controller before its
        # window and lets go of every runtime object.
        assert_verdict(self, record_path)
        self.assertIn("injected failure while deciding a navigation to https://www.quillory.app/login", r.stderr)
        started = [l for l in parse_record(record_path) if l.startswith("navigation_starting ")]
        # The navigation that raised it is cancelled; nothing after it is decided.
        self.assertEqual(started[0], "navigation_starting https://www.quillory.app/login hr=0x00000000 cancel=1")
        self.assertNotIn("cancel=0", " ".join(started))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
