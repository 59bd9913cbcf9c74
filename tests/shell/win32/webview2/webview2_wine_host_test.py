#!/usr/bin/python3
"""The WebView2 host under Wine (the host fixture runs the program's web-view steps): which
runtime the loader finds, what it hands the runtime, and the runtime-missing dialog.

usage: webview2_wine_host_test.py FIXTURE_EXE DOUBLE_DLL ARTIFACT_DIR [QUILLORY_EXE]   (under with-xvfb)
"""
import os
import shutil
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "harness"))
from runtime_double import assert_verdict, index_of, parse_record, remove_record  # noqa: E402
from webview2_wine import (  # noqa: E402
    FIXTURE, POLICIES, DEFAULT_ARGUMENTS, RUNTIME_MISSING, windows_path, wine, regedit, reg_string,
    clean_registry, local_app_data, WithRuntimeFolders, runtime_missing_dialog,
)


EXE_NAME = "webview2_host_fixture.exe"


def set_policies(policies):
    lines = []
    for hive, setting, value_name, data in policies:
        root = "HKEY_LOCAL_MACHINE" if hive == "HKLM" else "HKEY_CURRENT_USER"
        if isinstance(data, int):
            value = "dword:%08x" % data
        elif isinstance(data, bytes):
            value = "hex:" + ",".join("%02x" % b for b in data)
        else:
            value = reg_string(data)
        lines += [rf"[{root}\{POLICIES}\{setting}]", f"{reg_string(value_name)}={value}", ""]
    if lines:
        regedit(lines)


class WebView2UnderWine(WithRuntimeFolders):

    # ---- which runtime the loader finds ----

    def probe(self, env=None, args=()):
        r = wine([FIXTURE, "probe", *args], env=env)
        self.assertEqual(r.returncode, 0, r.stderr)
        return r.stdout.strip()

    def test_loader_finds_runtimes_as_the_overrides_say(self):
        rt = self.runtimes
        both = [("HKCU", "stable", "stable"), ("HKCU", "canary", "canary")]
        stable = "probe hr=0x00000000 version=143.0.3650.58"
        canary = "probe hr=0x00000000 version=144.0.3700.1 Canary"
        missing = "probe hr=0x80070002 version=(none)"
        cases = [
            ("nothing registered", [], [], {}, missing),
            ("stable per user", [("HKCU", "stable", "stable")], [], {}, stable),
            ("beta alone names its channel", [("HKCU", "beta", "beta")], [], {},
             "probe hr=0x00000000 version=143.5.1.1 Beta"),
            ("most stable first", both, [], {}, stable),
            ("search kind variable", both, [], {"WEBVIEW2_CHANNEL_SEARCH_KIND": "1"}, canary),
            ("release channels variable", both, [], {"WEBVIEW2_RELEASE_CHANNELS": "3"}, canary),
            ("invalid entry counts as stable", both, [], {"WEBVIEW2_RELEASE_CHANNELS": "3,x"}, stable),
            ("empty channel list means stable", both, [], {"WEBVIEW2_RELEASE_CHANNELS": ""}, stable),
            # An empty variable is set: its value (empty) replaces the setting, and the policy
            # for it is not read; unset, the policy applies.
            ("empty channel list, policy not read", both, [("HKCU", "ReleaseChannels", "*", "3")],
             {"WEBVIEW2_RELEASE_CHANNELS": ""}, stable),
            ("empty search kind, policy not read", both, [("HKCU", "ChannelSearchKind", EXE_NAME, 1)],
             {"WEBVIEW2_CHANNEL_SEARCH_KIND": ""}, stable),
            ("empty fixed folder means the installed runtimes, policy not read", [("HKCU", "canary", "canary")],
             [("HKCU", "BrowserExecutableFolder", "*", rt.folder["fixed"])],
             {"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER": ""}, canary),
            ("unset fixed folder, the policy applies", [("HKCU", "canary", "canary")],
             [("HKCU", "BrowserExecutableFolder", "*", rt.folder["fixed"])], {}, stable),
            ("legacy preference", both, [], {"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE": "1"}, canary),
            ("search kind beats the legacy preference", both, [],
             {"WEBVIEW2_CHANNEL_SEARCH_KIND": "0", "WEBVIEW2_RELEASE_CHANNEL_PREFERENCE": "1"}, stable),
            ("policy by executable name", both, [("HKCU", "ReleaseChannels", EXE_NAME, "3")], {}, canary),
            ("policy for every program", both, [("HKCU", "ReleaseChannels", "*", "3")], {}, canary),
            ("machine policy before the user's", both,
             [("HKLM", "ReleaseChannels", "*", "0"), ("HKCU", "ReleaseChannels", EXE_NAME, "3")], {}, stable),
            ("variable before policy", both, [("HKCU", "ReleaseChannels", "*", "3")],
             {"WEBVIEW2_RELEASE_CHANNELS": "0"}, stable),
            ("search kind policy as a number", both, [("HKCU", "ChannelSearchKind", EXE_NAME, 1)], {}, canary),
            ("a very long policy value", both, [("HKCU", "ReleaseChannels", "*", ",".join(["3"] * 20000))], {},
             canary),
            ("policy of another type is ignored", both, [("HKCU", "ReleaseChannels", "*", b"\x03\x00")], {}, stable),
            ("machine-wide install before the user's", [("HKCU", "stable", "stable"), ("HKLM", "stable", "machine")],
             [], {}, "probe hr=0x00000000 version=143.0.3650.59"),
            ("too old a runtime is passed over", [("HKCU", "stable", "old"), ("HKCU", "beta", "beta")], [], {},
             "probe hr=0x00000000 version=143.5.1.1 Beta"),
            ("a folder not named by a version", [("HKCU", "stable", "notversion")], [], {}, missing),
            ("a registered folder without the DLL", [("HKCU", "stable", "nodll")], [], {}, missing),
            ("only channels that are not installed", [("HKCU", "beta", "beta")], [],
             {"WEBVIEW2_RELEASE_CHANNELS": "0,3"}, missing),
            ("fixed folder by variable wins over channels", [], [],
             {"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER": rt.folder["fixed"], "WEBVIEW2_RELEASE_CHANNELS": "3"}, stable),
            ("fixed folder by policy", [], [("HKCU", "BrowserExecutableFolder", "*", rt.folder["fixed"])], {}, stable),
            ("the Edge browser's folder", [], [],
             {"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER": rt.folder["edge"]}, "probe hr=0x80070032 version=(none)"),
        ]
        for name, installs, policies, env, expected in cases:
            with self.subTest(name):
                clean_registry()
                rt.register(installs)
                set_policies(policies)
                self.assertEqual(self.probe(env), expected)

    def test_probe_with_a_folder_argument(self):
        self.assertEqual(self.probe(args=[self.runtimes.folder["fixed"]]),
                         "probe hr=0x00000000 version=143.0.3650.58")
        self.assertEqual(self.probe(args=[self.runtimes.folder["nodll"]]), "probe hr=0x80070002 version=(none)")

    # ---- a window with its web view ----

    def run_window(self, identifier, env=None, navigations=(), registered=True, timeout=60, mode="window",
                   faults=()):
        if registered:
            self.runtimes.register([("HKCU", "stable", "stable")])
        record = os.path.join(self.tmp, identifier + ".record")
        table = os.path.join(self.tmp, identifier + ".navigations")
        remove_record(record)
        if os.path.exists(table):
            os.unlink(table)
        with open(table, "w", encoding="utf-8") as f:
            f.write("".join(line + "\n" for line in navigations))
        shutil.rmtree(os.path.join(local_app_data(), identifier), ignore_errors=True)
        full_env = {"QUILLORY_WV2_DOUBLE_RECORD": windows_path(record),
                    "QUILLORY_WV2_DOUBLE_NAVIGATIONS": windows_path(table)}
        full_env.update(env or {})
        r = wine([FIXTURE, mode, identifier, "https://www.quillory.app/login", "https://www.quillory.app/"],
                 env=full_env, timeout=timeout)
        lines = parse_record(record)
        if any(line.startswith("entry ") for line in lines) and not any(l.startswith("entry_refused") for l in lines):
            assert_verdict(self, record, faults)
        return r, lines

    def options(self, record):
        return dict(line.split(" ", 2)[1:] for line in record if line.startswith("option "))

    def test_web_view_gets_the_options_data_folder_and_navigation_checks(self):
        navigations = ["https://www.quillory.app/home", "https://evil.example/", "https://exa mple.com/",
                       "https://www.quillory.app/\\uD800", "http://www.quillory.app/"]
        r, record = self.run_window("test.webview2.window", navigations=navigations)
        self.assertEqual(r.returncode, 0, r.stderr)
        folder = os.path.join(local_app_data(), "test.webview2.window")
        entry = [line for line in record if line.startswith("entry ")]
        self.assertEqual(len(entry), 1, record)
        self.assertIn("runtime_type=0", entry[0])
        self.assertIn("check_running_instance=1", entry[0])
        self.assertTrue(entry[0].endswith("user_data_folder=C:\\users\\%s\\AppData\\Local\\test.webview2.window"
                                          % os.path.basename(os.path.dirname(os.path.dirname(local_app_data())))),
                        entry[0])
        self.assertTrue(os.path.isdir(folder))
        self.assertEqual(self.options(record), {
            "AdditionalBrowserArguments": DEFAULT_ARGUMENTS,
            "Language": "en-US",
            "TargetCompatibleBrowserVersion": "143.0.3650.58",
            "AllowSingleSignOnUsingOSPrimaryAccount": "0",
            "ExclusiveUserDataFolderAccess": "0",
            "IsCustomCrashReportingEnabled": "0",
            "CustomSchemeRegistrations": "0",
            "EnableTrackingPrevention": "1",
            "AreBrowserExtensionsEnabled": "0",
            "ChannelSearchKind": "0",
            "ReleaseChannels": "15",
            "ScrollBarStyle": "0",
        })
        # Subscribed once, before the start address is loaded; never to frame navigations.
        self.assertEqual([l for l in record if "navigation_starting" in l and l.startswith("add_")],
                         ["add_navigation_starting 1"])
        self.assertLess(record.index("add_navigation_starting 1"), index_of(record, "navigate", uri="https://www.quillory.app/login"))
        self.assertLess(record.index("preferred_color_scheme 1"), index_of(record, "navigate", uri="https://www.quillory.app/login"))
        # The check's refusals are exactly the cancelled navigations; the start address first.
        started = [l for l in record if l.startswith("navigation_starting ")]
        self.assertEqual(started, [
            "navigation_starting https://www.quillory.app/login hr=0x00000000 cancel=0",
            "navigation_starting https://www.quillory.app/home hr=0x00000000 cancel=0",
            "navigation_starting https://evil.example/ hr=0x00000000 cancel=1",
            "navigation_starting https://exa mple.com/ hr=0x00000000 cancel=1",
            "navigation_starting https://www.quillory.app/\\uD800 hr=0x00000000 cancel=1",
            "navigation_starting http://www.quillory.app/ hr=0x00000000 cancel=1",
        ])
        # Ill-formed UTF-16 never reaches the check.
        asked = [l for l in r.stdout.splitlines() if l.startswith("asked ")]
        self.assertEqual(len(asked), 5, r.stdout)
        # The web view follows the window's size and focus.
        client = record[[i for i, l in enumerate(record) if l.startswith("parent_client")][0]]
        bounds_after_resize = [l for l in record[:record.index(client)] if l.startswith("put_bounds")][-1]
        self.assertEqual(bounds_after_resize.split()[1:], client.split()[1:])
        self.assertNotEqual(client.split()[1:], ["0", "0", "0", "0"])
        self.assertIn("move_focus 0", record[record.index(client):record.index("focus_given")])
        # …and tells the runtime when it moves.
        self.assertIn("notify_parent_window_position_changed", record[record.index("moving"):record.index("moved")])
        self.assertEqual(record[-2:], ["remove_navigation_starting 7", "controller_close"])
        self.assertFalse([l for l in record if l.startswith("unimplemented") or "frame" in l], record)

    def test_redirects_are_put_to_the_check_and_a_refusal_keeps_the_page(self):
        # The fixture's check allows https://www.quillory.app/ only.
        navigations = ["https://www.quillory.app/a -> https://www.quillory.app/b",
                       "https://www.quillory.app/c -> https://evil.example/d -> https://www.quillory.app/e",
                       "https://evil.example/f"]
        r, record = self.run_window("test.webview2.redirects", navigations=navigations)
        self.assertEqual(r.returncode, 0, r.stderr)
        steps = [l for l in record if l.startswith("navigation_")]
        self.assertEqual(steps, [
            "navigation_starting https://www.quillory.app/login hr=0x00000000 cancel=0",
            "navigation_completed 1 success=1 status=0 document=https://www.quillory.app/login",
            "navigation_starting https://www.quillory.app/a hr=0x00000000 cancel=0",
            "navigation_starting https://www.quillory.app/b hr=0x00000000 cancel=0 redirected=1",
            "navigation_completed 2 success=1 status=0 document=https://www.quillory.app/b",
            # A refused redirect ends the navigation where it was: the page stays.
            "navigation_starting https://www.quillory.app/c hr=0x00000000 cancel=0",
            "navigation_starting https://evil.example/d hr=0x00000000 cancel=1 redirected=1",
            "navigation_completed 3 success=0 status=14 document=https://www.quillory.app/b",
            "navigation_starting https://evil.example/f hr=0x00000000 cancel=1",
            "navigation_completed 4 success=0 status=14 document=https://www.quillory.app/b",
        ])

    def test_the_runtime_double_refuses_what_the_runtime_refuses(self):
        # From a multithreaded apartment the environment is refused with RPC_E_CHANGED_MODE.
        r, record = self.run_window("test.webview2.mta", mode="window-mta", timeout=30)
        self.assertEqual(r.returncode, 101, r.stderr)
        self.assertIn("0x80010106", r.stderr)
        self.assertIn("entry_refused 0x80010106", record)
        # A call from another thread fails with RPC_E_WRONG_THREAD, and a reference the
        # program never releases is reported by interface when the process ends.
        r, record = self.run_window("test.webview2.faults", mode="window-faults",
                                    faults=["wrong_thread ICoreWebView2Environment",
                                            "leak ICoreWebView2Environment refs=1"])
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("other_thread hr=0x8001010E", r.stdout)

    def test_an_empty_user_data_folder_variable_against_an_unset_one(self):
        # Set but empty, it replaces the program's folder with none: the runtime's default.
        # Unset, the program's folder (and the policy, which here names none) stands.
        for env, expected in [({"WEBVIEW2_USER_DATA_FOLDER": ""}, "user_data_folder=(null)"),
                              ({}, "\\AppData\\Local\\test.webview2.emptyfolder")]:
            with self.subTest(env=env):
                r, record = self.run_window("test.webview2.emptyfolder", env=env)
                self.assertEqual(r.returncode, 0, r.stderr)
                entry = [line for line in record if line.startswith("entry ")]
                self.assertEqual(len(entry), 1, record)
                self.assertTrue(entry[0].endswith(expected), entry[0])

    def test_overrides_change_what_the_runtime_is_given(self):
        elsewhere = os.path.join(self.tmp, "elsewhere")
        shutil.rmtree(elsewhere, ignore_errors=True)
        r, record = self.run_window("test.webview2.overrides", env={
            "WEBVIEW2_USER_DATA_FOLDER": windows_path(elsewhere),
            "WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS": "--remote-debugging-port=9222"})
        self.assertEqual(r.returncode, 0, r.stderr)
        entry = [l for l in record if l.startswith("entry ")][0]
        self.assertTrue(entry.endswith("user_data_folder=" + windows_path(elsewhere)), entry)
        self.assertTrue(os.path.isfile(os.path.join(elsewhere, "EBWebView", "Local State")))
        ours = os.path.join(local_app_data(), "test.webview2.overrides")
        self.assertTrue(os.path.isdir(ours))
        self.assertEqual(os.listdir(ours), [])
        self.assertEqual(self.options(record)["AdditionalBrowserArguments"],
                         DEFAULT_ARGUMENTS + " --remote-debugging-port=9222")

    def test_policies_for_data_folder_and_arguments(self):
        elsewhere = os.path.join(self.tmp, "by-policy")
        everyone = os.path.join(self.tmp, "by-star")
        set_policies([("HKCU", "UserDataFolder", EXE_NAME, windows_path(elsewhere)),
                      ("HKLM", "UserDataFolder", "*", windows_path(everyone)),
                      ("HKCU", "AdditionalBrowserArguments", "*", "--lang=de")])
        r, record = self.run_window("test.webview2.policies")
        self.assertEqual(r.returncode, 0, r.stderr)
        entry = [l for l in record if l.startswith("entry ")][0]
        # "*" never names a user data folder; the file name does.
        self.assertTrue(entry.endswith("user_data_folder=" + windows_path(elsewhere)), entry)
        self.assertFalse(os.path.exists(everyone))
        self.assertEqual(self.options(record)["AdditionalBrowserArguments"], DEFAULT_ARGUMENTS + " --lang=de")

    def test_release_channels_choose_between_two_doubles(self):
        self.runtimes.register([("HKCU", "canary", "canary")])
        for env, expected in [({}, "stable"), ({"WEBVIEW2_RELEASE_CHANNELS": "3"}, "canary"),
                              ({"WEBVIEW2_CHANNEL_SEARCH_KIND": "1"}, "canary")]:
            with self.subTest(env=env):
                r, record = self.run_window("test.webview2.channels", env=env)
                self.assertEqual(r.returncode, 0, r.stderr)
                entry = [l for l in record if l.startswith("entry ")][0]
                self.assertIn("\\%s\\" % expected, entry)

    def test_language_follows_the_user_interface_language(self):
        r, record = self.run_window("test.webview2.language", env={"LC_ALL": "de_DE.UTF-8", "LANG": "de_DE.UTF-8"})
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(self.options(record)["Language"], "de-DE")

    def test_dark_app_mode_gives_the_page_the_dark_scheme(self):
        regedit([r"[HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize]",
                 '"AppsUseLightTheme"=dword:00000000'])
        r, record = self.run_window("test.webview2.dark")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("preferred_color_scheme 2", record)
        self.assertNotIn("preferred_color_scheme 1", record)

    def test_switching_the_app_mode_switches_the_page(self):
        r, record = self.run_window("test.webview2.switch", env={"QUILLORY_WV2_DOUBLE_SWITCH_THEME": "1"})
        self.assertEqual(r.returncode, 0, r.stderr)
        schemes = [l for l in record if l.startswith("preferred_color_scheme") or l.startswith("theme_")]
        self.assertEqual(schemes, ["preferred_color_scheme 1", "theme_switching", "preferred_color_scheme 2",
                                   "theme_switched"])

    def test_quit_while_waiting_for_the_environment_fails_the_window(self):
        r, record = self.run_window("test.webview2.quit", env={"QUILLORY_WV2_DOUBLE_QUIT": "1"}, timeout=30)
        self.assertEqual(r.returncode, 101)
        self.assertIn("0x80004004", r.stderr)  # E_ABORT
        self.assertFalse([l for l in record if l.startswith("create_controller")])

    def test_no_dark_mode_before_build_17763(self):
        # Wine reports Windows 7 (6.1.7601) to this program only.
        regedit([r"[HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize]",
                 '"AppsUseLightTheme"=dword:00000000',
                 r"[HKEY_CURRENT_USER\Software\Wine\AppDefaults\%s]" % EXE_NAME, '"Version"="win7"'])
        try:
            r, record = self.run_window("test.webview2.win7", env={"QUILLORY_WV2_DOUBLE_SWITCH_THEME": "1"})
        finally:
            regedit([r"[-HKEY_CURRENT_USER\Software\Wine\AppDefaults\%s]" % EXE_NAME])
        self.assertEqual(r.returncode, 0, r.stderr)
        schemes = [l for l in record if l.startswith("preferred_color_scheme")]
        self.assertEqual(schemes, ["preferred_color_scheme 1"])

    def test_environment_failure_fails_the_window_without_a_dialog(self):
        r, record = self.run_window("test.webview2.failing", env={"QUILLORY_WV2_DOUBLE_FAIL": "80004005"}, timeout=30)
        self.assertEqual(r.returncode, 101)
        self.assertIn("0x80004005", r.stderr)
        self.assertNotIn(RUNTIME_MISSING, r.stderr)
        self.assertFalse([l for l in record if l.startswith("create_controller")])

    def test_data_folder_that_cannot_be_made(self):
        blocker = os.path.join(local_app_data(), "test.webview2.blocker")
        shutil.rmtree(blocker, ignore_errors=True)
        with open(blocker, "w") as f:
            f.write("a file where a folder should be")
        try:
            r, record = self.run_window("test.webview2.blocker\\inner", timeout=30)
            self.assertEqual(r.returncode, 101)
            self.assertRegex(r.stderr.strip(), r"\(os error \d+\)$")
            self.assertEqual(record, [], "the runtime must not be started")
        finally:
            os.unlink(blocker)

    # ---- no runtime: the dialog ----

    def test_runtime_missing_dialog(self):
        identifier = "test.webview2.missing"
        shutil.rmtree(os.path.join(local_app_data(), identifier), ignore_errors=True)
        code, err = runtime_missing_dialog(self, [FIXTURE, "window", identifier, "https://www.quillory.app/login",
                                                  "https://www.quillory.app/"], "runtime-missing-dialog-host.png")
        self.assertEqual(code, 101)
        self.assertEqual(err.strip(), RUNTIME_MISSING)
        folder = os.path.join(local_app_data(), identifier)
        self.assertTrue(os.path.isdir(folder))
        self.assertEqual(os.listdir(folder), [])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
