#!/usr/bin/python3
"""Installing one version over another in a fresh Wine prefix, silently and through the
wizard: a newer version replaces the program and the uninstaller, keeps the user's data
folder and leaves one uninstall entry with its own version and no file of the older one; an
older version over a newer one is refused (exit 4) and changes nothing; while the client runs,
the installer and the uninstaller replace and delete nothing: silently they wait, then end
with exit 3, or go on once the client has closed; through the wizard they ask the user to
close it and go on with Retry.

Usage (under with-xvfb): upgrade_wine_test.py PREVIOUS_INSTALLER PREVIOUS_VERSION INSTALLER
       BUILT_EXE UNINSTALLER WINE_ENV WINE_ROOT PRODUCT VERSION IDENTIFIER NSI_SCRIPT
"""
import os
import re
import shutil
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
import clientlib  # noqa: E402
import installer_wine_test as iw  # noqa: E402
from release_test import exit_codes  # noqa: E402
from x11_keys import keys_held  # noqa: E402

ARGS = None
CODES = {}
# Spots inside the windows that hold text and no control: the wizard's page heading, the
# message box's text.
WIZARD_TEXT = (200, 60)
MESSAGE_TEXT = (100, 30)


def read(path):
    with open(path, "rb") as f:
        return f.read()



def focus_and_press(window, key, x, y):
    # A click at a spot that holds no control (a text) gives the window the focus, there being
    # no window manager; (5, 5) would land on the caption Wine draws and focus nothing. The key then goes
    # through XTEST, press and release both, whatever the key does to the window. With
    # --window the release would be sent to a window the press has closed, and the key would
    # stay down on the display for the next dialog.
    subprocess.run(["xdotool", "mousemove", "--window", str(window), str(x), str(y), "click", "1"], check=True)
    time.sleep(0.5)
    subprocess.run(["xdotool", "key", key], check=True)


class Upgrade(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        iw.wine_shell("wineserver -k")
        shutil.rmtree(ARGS.wine_root, ignore_errors=True)
        try:
            iw.wine_shell("quillory_wine_prefix_ready")
            cls.local_win, cls.local = iw.windows_folder("LOCALAPPDATA")
            _, cls.appdata = iw.windows_folder("APPDATA")
        except BaseException:
            iw.wine_shell("wineserver -k")
            raise
        cls.install_dir = os.path.join(cls.local, "Programs", ARGS.product)
        cls.install_dir_win = f"{cls.local_win}\\Programs\\{ARGS.product}"
        cls.exe = os.path.join(cls.install_dir, "quillory.exe")
        cls.key = f"{iw.UNINSTALL_KEY}\\{ARGS.identifier}"
        cls.shortcut = os.path.join(cls.appdata, "Microsoft", "Windows", "Start Menu", "Programs",
                                    ARGS.product + ".lnk")
        cls.data = os.path.join(cls.local, ARGS.identifier)

    @classmethod
    def tearDownClass(cls):
        iw.wine_shell("wineserver -k")

    def setUp(self):
        # Every case starts from nothing installed and a session in the data folder.
        self.remove_installation()
        os.makedirs(os.path.join(self.data, "EBWebView", "Default"), exist_ok=True)
        self.cookies = os.path.join(self.data, "EBWebView", "Default", "Cookies")
        with open(self.cookies, "w") as f:
            f.write("session")

    def remove_installation(self):
        if os.path.exists(os.path.join(self.install_dir, "uninstall.exe")):
            iw.wine(os.path.join(self.install_dir, "uninstall.exe"), "/S", f"_?={self.install_dir_win}")
        iw.wine("reg", "delete", self.key, "/f")
        shutil.rmtree(self.install_dir, ignore_errors=True)
        if os.path.exists(self.shortcut):
            os.remove(self.shortcut)

    def install(self, installer, expect=0, timeout=120):
        result = iw.wine(installer, "/S", timeout=timeout)
        self.assertEqual(result.returncode, expect, result.stderr)
        return result

    def entries(self):
        """The uninstall entries of this product: {key name: values}."""
        out = iw.wine("reg", "query", iw.UNINSTALL_KEY).stdout
        found = {}
        for line in out.splitlines():
            # Subkeys are listed with the hive's full name (HKEY_CURRENT_USER\...).
            m = re.match(r"^HKEY_\w+\\.*\\Uninstall\\([^\\]+)$", line.strip(), re.I)
            if m:
                values = iw.reg_values(f"{iw.UNINSTALL_KEY}\\{m.group(1)}") or {}
                if values.get("DisplayName", ("", ""))[1] == ARGS.product:
                    found[m.group(1)] = values
        return found

    def assert_current_installed(self):
        self.assertEqual(sorted(os.listdir(self.install_dir)), ["quillory.exe", "uninstall.exe"])
        self.assertTrue(read(self.exe) == read(ARGS.built_exe), "the program is not this version's")
        self.assertTrue(read(os.path.join(self.install_dir, "uninstall.exe")) == read(ARGS.uninstaller),
                        "the uninstaller is not this version's")
        entries = self.entries()
        self.assertEqual(list(entries), [ARGS.identifier], "one uninstall entry")
        self.assertEqual(entries[ARGS.identifier]["DisplayVersion"][1], ARGS.version)
        self.assertTrue(os.path.isfile(self.shortcut), "no Start-menu shortcut")
        self.assertEqual(read(self.cookies), b"session", "the user's data folder changed")

    def start_client(self):
        """Starts the installed client; without a WebView2 runtime in this prefix it shows
        its runtime-missing dialog and keeps running until that is closed. Returns
        (process, its first window)."""
        # No pipes: Wine's helper processes would inherit them and hold them open.
        proc = subprocess.Popen(["bash", "-c", f'. "{ARGS.wine_env}" && exec wine "$@"', "wine", self.exe],
                                env=iw.wine_env(), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        windows = clientlib.find_windows("Error", timeout=60) or clientlib.find_windows(ARGS.product, timeout=1)
        if not windows:
            proc.kill()
            proc.wait()
            self.fail("the installed client showed no window")
        return proc, windows[0]

    def stop_client(self, proc, window):
        # As a user closes the runtime-missing dialog; the program then ends.
        clientlib.close(window)
        proc.wait(timeout=60)

    # ---- silent ----

    def test_silent_upgrade_replaces_the_older_version_and_keeps_the_data(self):
        self.install(ARGS.previous_installer)
        self.assertEqual(self.entries()[ARGS.identifier]["DisplayVersion"][1], ARGS.previous_version)
        older = read(self.exe)
        self.assertNotEqual(older, read(ARGS.built_exe), "the two versions' programs are the same file")
        self.install(ARGS.installer)
        self.assert_current_installed()
        # The same version again repairs the installation and keeps one entry.
        self.install(ARGS.installer)
        self.assert_current_installed()

    def test_older_version_over_a_newer_one_is_refused(self):
        self.install(ARGS.installer)
        before = os.stat(self.exe).st_mtime_ns
        self.install(ARGS.previous_installer, expect=CODES["EXIT_NEWER_INSTALLED"])
        self.assert_current_installed()
        self.assertEqual(os.stat(self.exe).st_mtime_ns, before, "the program was written again")

    def test_silent_install_and_uninstall_wait_for_a_running_client(self):
        self.install(ARGS.previous_installer)
        proc, window = self.start_client()
        try:
            before = read(self.exe), os.stat(self.exe).st_mtime_ns
            started = time.monotonic()
            self.install(ARGS.installer, expect=CODES["EXIT_CLIENT_RUNNING"])
            waited = time.monotonic() - started
            self.assertGreaterEqual(waited, 15, "gave up without waiting for the client")
            self.assertEqual((read(self.exe), os.stat(self.exe).st_mtime_ns), before, "a file in use was replaced")
            self.assertEqual(self.entries()[ARGS.identifier]["DisplayVersion"][1], ARGS.previous_version)
            # The uninstaller, run in place so that its own exit code is seen.
            uninstaller = os.path.join(self.install_dir, "uninstall.exe")
            result = iw.wine(uninstaller, "/S", f"_?={self.install_dir_win}")
            self.assertEqual(result.returncode, CODES["EXIT_CLIENT_RUNNING"], result.stderr)
            self.assertEqual(sorted(os.listdir(self.install_dir)), ["quillory.exe", "uninstall.exe"])
            self.assertIn(ARGS.identifier, self.entries())
            # Closed while the installer waits: the upgrade goes on.
            installer = iw.wine_popen(ARGS.installer, "/S")
            time.sleep(4)
            self.assertIsNone(installer.poll(), "the installer did not wait for the running client")
            self.stop_client(proc, window)
            _, err = installer.communicate(timeout=120)
            self.assertEqual(installer.returncode, 0, err)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
        self.assert_current_installed()

    # ---- through the wizard ----

    def run_wizard(self, installer):
        return subprocess.Popen(["bash", "-c", f'. "{ARGS.wine_env}" && exec wine "$@"', "wine", installer],
                                env=iw.wine_env(), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)

    def wizard_window(self, titles, known=(), timeout=60):
        """The first window with one of `titles` that is not in `known`, once it has settled."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for title in titles:
                found = [w for w in clientlib.find_windows(title, timeout=0.3) if w not in known]
                if found:
                    time.sleep(0.7)
                    return found[0]
        self.fail(f"no window titled {titles}")

    def test_wizard_asks_to_close_the_running_client_then_upgrades(self):
        self.install(ARGS.previous_installer)
        older = read(self.exe)
        proc, window = self.start_client()
        setup = f"{ARGS.product} Setup"
        wizard_proc = self.run_wizard(ARGS.installer)
        try:
            # The wizard's title may end with a space; the question's does not.
            wizard = self.wizard_window([setup + " ", setup])
            focus_and_press(wizard, "Return", *WIZARD_TEXT)  # Install, on the directory page
            question = self.wizard_window([setup], known=[wizard])
            # Asked, not done: the older version is still in place.
            self.assertEqual(read(self.exe), older)
            self.assertEqual(self.entries()[ARGS.identifier]["DisplayVersion"][1], ARGS.previous_version)
            self.stop_client(proc, window)
            focus_and_press(question, "Return", *MESSAGE_TEXT)  # Retry
            self.assertTrue(iw.wait_until(lambda: self.entries().get(ARGS.identifier, {}).get(
                "DisplayVersion", ("", ""))[1] == ARGS.version, 60), "the wizard did not upgrade")
            # Finish, with "Start" ticked as it comes: the new program starts; close it. The
            # finish page follows the progress page by itself, after a moment on a busy machine.
            deadline = time.monotonic() + 60
            while wizard_proc.poll() is None and time.monotonic() < deadline:
                time.sleep(2)
                if wizard in clientlib.find_windows(setup + " ", timeout=0.1) + clientlib.find_windows(setup, 0.1):
                    focus_and_press(wizard, "Return", *WIZARD_TEXT)
                    iw.wait_until(lambda: wizard_proc.poll() is not None, 5)
            self.assertEqual(wizard_proc.wait(timeout=10), 0)
            started = clientlib.find_windows("Error", timeout=30) or clientlib.find_windows(ARGS.product, timeout=1)
            self.assertTrue(started, "the finish page did not start the program")
            clientlib.close(started[0])
            self.assertTrue(iw.wait_until(lambda: self.exe_unused(), 30), "the started program did not end")
        finally:
            for p in (wizard_proc, proc):
                if p.poll() is None:
                    p.kill()
                    p.wait()
        self.assert_current_installed()
        self.assertEqual(keys_held(), [], "a key is held down on the display")

    def exe_unused(self):
        return not clientlib.find_windows("Error", timeout=0.1) and not clientlib.find_windows(ARGS.product,
                                                                                               timeout=0.1)

    def test_wizard_refuses_an_older_version_with_a_message(self):
        self.install(ARGS.installer)
        wizard_proc = self.run_wizard(ARGS.previous_installer)
        try:
            message = self.wizard_window([f"{ARGS.product} Setup"])
            focus_and_press(message, "Return", *MESSAGE_TEXT)
            wizard_proc.wait(timeout=30)
        finally:
            if wizard_proc.poll() is None:
                wizard_proc.kill()
                wizard_proc.wait()
        self.assertEqual(wizard_proc.returncode, CODES["EXIT_NEWER_INSTALLED"])
        self.assert_current_installed()
        self.assertEqual(keys_held(), [], "a key is held down on the display")


if __name__ == "__main__":
    names = ["previous_installer", "previous_version", "installer", "built_exe", "uninstaller", "wine_env",
             "wine_root", "product", "version", "identifier", "nsi"]
    ARGS = type("Args", (), dict(zip(names, sys.argv[1:12])))
    del sys.argv[1:12]
    iw.ARGS = ARGS
    CODES = exit_codes(ARGS.nsi)
    unittest.main()
