#!/usr/bin/python3
"""What the Windows web view's tests under Wine share (tests/shell/win32/webview2/, the field
test's): the test prefix and its registry, the WebView2 runtime test double laid out as
installed runtimes, and the runtime-missing dialog as a user meets it.

The double (EmbeddedBrowserWebView.dll, built from webview2_runtime_test_double/) is laid
out and registered in the test prefix the way installed runtimes are; the programs under test
find it the normal way and the double records what it is handed. No real runtime can run
under Wine, so everything here stops at the runtime's COM boundary.

The tests take FIXTURE_EXE DOUBLE_DLL ARTIFACT_DIR [QUILLORY_EXE] as their arguments.
"""
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

from x11_keys import keys_held

HERE = os.path.dirname(os.path.abspath(__file__))
WINE_RUN = os.path.join(HERE, "wine-run")
WINE_ENV = os.path.join(HERE, "wine-env.sh")
FIXTURE, DOUBLE_DLL, ARTIFACTS = sys.argv[1:4] if len(sys.argv) >= 4 else (None, None, None)
QUILLORY = sys.argv[4] if len(sys.argv) >= 5 else None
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


ORIGIN = "https://www.quillory.app"
