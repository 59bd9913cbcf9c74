#!/usr/bin/python3
"""The Windows web view under Wine, against our WebView2 runtime test double.

The double (EmbeddedBrowserWebView.dll, built from webview2_runtime_test_double/) is laid
out and registered in the test prefix the way installed runtimes are; the host fixture
runs the program's web-view steps and the double records what it is handed. No real
runtime can run under Wine, so everything here stops at the runtime's COM boundary.

usage: webview2_wine_test.py FIXTURE_EXE DOUBLE_DLL ARTIFACT_DIR [QUILLORY_EXE]   (under with-xvfb)
"""
import glob
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "pylib"))
from x11_keys import keys_held  # noqa: E402
from runtime_double import assert_verdict, parse_record, remove_record, runtime_faults  # noqa: E402,F401

HERE = os.path.dirname(os.path.abspath(__file__))
WINE_RUN = os.path.join(HERE, "wine-run")
WINE_ENV = os.path.join(HERE, "wine-env.sh")
FIXTURE, DOUBLE_DLL, ARTIFACTS = sys.argv[1:4] if len(sys.argv) >= 4 else (None, None, None)
QUILLORY = sys.argv[4] if len(sys.argv) >= 5 else None
PLANTED = (os.path.join(os.path.dirname(DOUBLE_DLL), "..", "planted-dll", "planted.dll")
           if DOUBLE_DLL else None)

GUIDS = {
    "stable": "{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}",
    "beta": "{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}",
    "dev": "{0D50BFEC-CD6A-4F9A-964C-C7416E3ACB10}",
    "canary": "{65C35B14-6C1D-4122-AC46-7148CC9D6497}",
}
CLIENT_STATE = r"Software\Microsoft\EdgeUpdate\ClientState"
POLICIES = r"Software\Policies\Microsoft\Edge\WebView2"
DEFAULT_ARGUMENTS = ("--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection "
                     "--autoplay-policy=no-user-gesture-required")
RUNTIME_MISSING = "Could not find the webview runtime, make sure it is installed"
DOWNLOAD_PAGE = "https://developer.microsoft.com/en-us/microsoft-edge/webview2"
EXE_NAME = "webview2_host_fixture.exe"
PAGE_DIR = os.path.join(HERE, "..", "..", "shell", "page")
Z85 = set("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#")
LOADER_VARIABLES = ["WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", "WEBVIEW2_USER_DATA_FOLDER",
                    "WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", "WEBVIEW2_RELEASE_CHANNELS",
                    "WEBVIEW2_CHANNEL_SEARCH_KIND", "WEBVIEW2_RELEASE_CHANNEL_PREFERENCE"]


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def wineserver_kill():
    # Wine's desktop process keeps the display it started with; each display run begins
    # and ends with no Wine process left.
    subprocess.run(["bash", "-c", f". '{WINE_ENV}' && wineserver -k; wineserver -w"],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def wine(args, env=None, timeout=60, **kw):
    full = dict(os.environ)
    for name in LOADER_VARIABLES:
        full.pop(name, None)
    full.update(env or {})
    return subprocess.run([WINE_RUN] + args, env=full, timeout=timeout, capture_output=True, text=True, **kw)


def regedit(lines):
    with tempfile.NamedTemporaryFile("w", suffix=".reg", delete=False, encoding="utf-16") as f:
        f.write("Windows Registry Editor Version 5.00\r\n\r\n" + "\r\n".join(lines) + "\r\n")
        name = f.name
    try:
        # Wine failing to start regedit is retried by wine-run, with Wine's reason on stderr.
        # Under load regedit itself has also exited 1 with no output at all (seen twice, cause
        # unknown). This is the fixture's own set-up, not the behaviour under test: say so on
        # stderr and import once more a moment later; a second failure fails the test.
        r = wine(["regedit", "/S", windows_path(name)])
        if r.returncode != 0:
            sys.stderr.write("regedit failed (exit %d): %s %s; importing again\n"
                             % (r.returncode, r.stdout.strip(), r.stderr.strip()))
            time.sleep(1)
            r = wine(["regedit", "/S", windows_path(name)])
        assert r.returncode == 0, "regedit exit %d: %s %s" % (r.returncode, r.stdout, r.stderr)
    finally:
        os.unlink(name)


def reg_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def clean_registry():
    # regedit cannot delete under Wow6432Node by that name; reg can, through the 32-bit view.
    wine(["reg", "delete", r"HKLM\Software\Microsoft\EdgeUpdate", "/reg:32", "/f"])
    regedit([
        rf"[-HKEY_CURRENT_USER\{CLIENT_STATE}]",
        rf"[-HKEY_CURRENT_USER\{POLICIES}]",
        rf"[-HKEY_LOCAL_MACHINE\{POLICIES}]",
        r"[HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize]",
        '"AppsUseLightTheme"=-',
    ])


def local_app_data():
    prefix = os.environ.get("WINEPREFIX") or os.path.join(HERE, "..", "..", "build", "windows", "wine", "prefix")
    found = glob.glob(os.path.join(prefix, "drive_c", "users", "*", "AppData", "Local"))
    found = [f for f in found if "/Public/" not in f]
    assert found, "no AppData\\Local in the prefix"
    return found[0]


class Runtimes:
    """Copies of the double laid out as runtime folders: name -> versioned folder."""

    LAYOUT = {
        "stable": ("stable", "143.0.3650.58", True),
        "machine": ("machine", "143.0.3650.59", True),
        "beta": ("beta", "143.5.1.1", True),
        "canary": ("canary", "144.0.3700.1", True),
        "old": ("old", "85.0.564.0", True),            # below the oldest usable runtime
        "notversion": ("notversion", "current", True),  # folder not named by a version
        "nodll": ("nodll", "143.0.3650.60", False),      # registered, client DLL missing
        "fixed": ("fixed", "anything", True),
        "edge": ("Edge/Application", "143.0.1.2", True),
    }

    def __init__(self, root):
        self.folder = {}
        for name, (sub, version, with_dll) in self.LAYOUT.items():
            folder = os.path.join(root, sub, version)
            dll_dir = os.path.join(folder, "EBWebView", "x64")
            os.makedirs(dll_dir, exist_ok=True)
            if with_dll:
                shutil.copy(DOUBLE_DLL, os.path.join(dll_dir, "EmbeddedBrowserWebView.dll"))
            self.folder[name] = windows_path(folder)

    def register(self, entries):
        lines = []
        for hive, channel, name in entries:
            root = (r"HKEY_LOCAL_MACHINE\Software\Wow6432Node" if hive == "HKLM" else r"HKEY_CURRENT_USER\Software")
            lines += [rf"[{root}\Microsoft\EdgeUpdate\ClientState\{GUIDS[channel]}]",
                      '"EBWebView"=' + reg_string(self.folder[name]), ""]
        if lines:
            regedit(lines)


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


class WithRuntimeFolders(unittest.TestCase):
    """A class's runtimes folder and a clean registry for each test; no Wine process is left
    from before the class or after it."""
    PREFIX = "webview2-wine-"

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix=cls.PREFIX)
        cls.runtimes = Runtimes(os.path.join(cls.tmp, "runtimes"))
        wineserver_kill()

    @classmethod
    def tearDownClass(cls):
        clean_registry()
        wineserver_kill()
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def setUp(self):
        clean_registry()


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
        self.assertEqual(len(DEFAULT_ARGUMENTS), 105)
        # Subscribed once, before the start address is loaded; never to frame navigations.
        self.assertEqual([l for l in record if "navigation_starting" in l and l.startswith("add_")],
                         ["add_navigation_starting 1"])
        self.assertLess(record.index("add_navigation_starting 1"), record.index("navigate https://www.quillory.app/login"))
        self.assertLess(record.index("preferred_color_scheme 1"), record.index("navigate https://www.quillory.app/login"))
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
            "navigation_completed 1 success=1 document=https://www.quillory.app/login",
            "navigation_starting https://www.quillory.app/a hr=0x00000000 cancel=0",
            "navigation_starting https://www.quillory.app/b hr=0x00000000 cancel=0 redirected=1",
            "navigation_completed 2 success=1 document=https://www.quillory.app/b",
            # A refused redirect ends the navigation where it was: the page stays.
            "navigation_starting https://www.quillory.app/c hr=0x00000000 cancel=0",
            "navigation_starting https://evil.example/d hr=0x00000000 cancel=1 redirected=1",
            "navigation_completed 3 success=0 document=https://www.quillory.app/b",
            "navigation_starting https://evil.example/f hr=0x00000000 cancel=1",
            "navigation_completed 4 success=0 document=https://www.quillory.app/b",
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



def press(key):
    # Through XTEST (no --window): press and release both reach the server whatever
    # happens to the window in between. With --window, xdotool sends the press by XTEST
    # when the window has the focus and the release by XSendEvent to the window; a key
    # that closes the window loses its release and stays down on the display, and the
    # next Wine session on it syncs that state and gets a key press of its own (Return
    # then dismisses the next dialog as soon as it is shown).
    subprocess.run(["xdotool", "key", key], check=True)


def find_window(title, seconds=20):
    deadline = time.time() + seconds
    while time.time() < deadline:
        r = subprocess.run(["xdotool", "search", "--name", "^%s$" % title], capture_output=True, text=True)
        if r.stdout.strip():
            return r.stdout.split()[0]
        time.sleep(0.2)
    return None


def runtime_missing_dialog(test, command, screenshot):
    """Runs a program that finds no runtime: its dialog is titled "Error"; following the
    link asks the system to open the download page and leaves the dialog open; OK ends it.
    Returns the exit code and stderr."""
    wineserver_kill()  # a fresh desktop process for the dialog
    test.assertEqual(keys_held(), [], "a key is held down on the display: the dialog would get it")
    opener = tempfile.mkdtemp(prefix="opener-")
    opened = os.path.join(opener, "opened")
    with open(os.path.join(opener, "xdg-open"), "w") as f:
        f.write('#!/bin/sh\necho "$@" >> "%s"\n' % opened)
    os.chmod(os.path.join(opener, "xdg-open"), 0o755)
    env = dict(os.environ)
    env["PATH"] = opener + ":" + env["PATH"]
    for name in LOADER_VARIABLES:
        env.pop(name, None)
    process = subprocess.Popen([WINE_RUN] + command, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        window = find_window("Error")
        test.assertIsNotNone(window, "no dialog titled Error")
        time.sleep(1)
        os.makedirs(ARTIFACTS, exist_ok=True)
        subprocess.run(["import", "-window", "root", os.path.join(ARTIFACTS, screenshot)])
        # Focus it with a click (there is no window manager), tab to the link and follow it.
        subprocess.run(["xdotool", "mousemove", "--window", window, "20", "40", "click", "1"], check=True)
        time.sleep(0.3)
        press("Tab")
        time.sleep(0.3)
        press("Return")
        deadline = time.time() + 15
        while time.time() < deadline and not os.path.exists(opened):
            time.sleep(0.2)
        test.assertTrue(os.path.exists(opened), "the download page was not opened")
        with open(opened) as f:
            test.assertEqual(f.read().split(), [DOWNLOAD_PAGE])
        test.assertIsNone(process.poll(), "the dialog closed after the link")
        test.assertEqual(find_window("Error", 2), window)
        # Then OK.
        press("Tab")
        time.sleep(0.3)
        press("Return")
        _, err = process.communicate(timeout=30)
        test.assertEqual(keys_held(), [], "the dialog's keys left a key held down on the display")
    finally:
        if process.poll() is None:
            process.kill()
            process.communicate()
        shutil.rmtree(opener, ignore_errors=True)
    return process.returncode, err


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
        self.assertEqual([l for l in record if l.startswith("add_navigation") or l.startswith("unimplemented")],
                         ["add_navigation_starting 1"])
        # Moving the window tells the runtime, so that its pop-ups follow.
        self.assertIn("notify_parent_window_position_changed", record[record.index("moving"):record.index("moved")])
        self.assertLess(record.index("preferred_color_scheme 1"), record.index("navigate https://www.quillory.app/login"))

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


ORIGIN = "https://www.quillory.app"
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
        """The record lines an event left: from its raise line to the next one."""
        start = next(i for i, l in enumerate(record) if l.startswith("raise %d " % index))
        end = next((i for i in range(start + 1, len(record)) if record[i].startswith("raise ")), len(record))
        return record[start + 1:end]

    def test_scripts_settings_and_filter_come_before_the_first_navigation(self):
        r, record, scripts = self.run_page("setup", [("close",)])
        self.assertEqual(r.returncode, 0, r.stderr)
        navigate = record.index("navigate https://www.quillory.app/login")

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
                navigate = record.index("navigate https://www.quillory.app/login")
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
                self.assertIn("navigate https://www.quillory.app/login", record)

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
    def navigations(lines):
        return [l for l in lines if l.startswith("navigate ") or l.startswith("navigation_starting ")]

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
            return [l for l in lines[:end + 1] if l.startswith(kept) and not l.startswith("add_script ")]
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
    # CTest runs each class as a test of its own (QUILLORY_WINE_TEST_CLASS), each with its own
    # time limit; without it every class runs.
    only = os.environ.get("QUILLORY_WINE_TEST_CLASS", "")
    unittest.main(argv=sys.argv[:1] + ([only] if only else []), verbosity=2)
