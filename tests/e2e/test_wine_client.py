#!/usr/bin/python3
"""The Windows client under Wine, on a virtual display: one top-level window "Quillory" of
the window's logical size scaled by the DPI, which keeps its minimum size, exit code 0 when the window
is closed, and the fatal paths of the failure-injecting builds.

Usage (under with-xvfb): test_wine_client.py BIN_DIR WINE_ENV_SCRIPT WINE_ROOT
The prefix under WINE_ROOT is this test's own: its Wine server must run on this display.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

import clientlib

BIN = WINE_ENV = WINE_ROOT = None


def wine(*args, **kwargs):
    script = f'. "{WINE_ENV}" && exec wine "$@"'
    env = dict(os.environ, QUILLORY_WINE_ROOT=WINE_ROOT)
    return subprocess.Popen(["bash", "-c", script, "wine", *args], env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, **kwargs)


def wine_shell(command):
    env = dict(os.environ, QUILLORY_WINE_ROOT=WINE_ROOT)
    subprocess.run(["bash", "-c", f'. "{WINE_ENV}" && {command}'], env=env, check=False,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def exe(name):
    return os.path.join(BIN, name + ".exe")


class WineClient(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # A server left from another display would put the windows there: start afresh here.
        wine_shell("wineserver -k; quillory_wine_prefix_ready")
        # No WebView2 runtime can run under Wine: our test double stands in for one,
        # registered as an installed runtime, leaving the window alone.
        cls.runtime = tempfile.mkdtemp(prefix="runtime-")
        dll_dir = os.path.join(cls.runtime, "143.0.3650.58", "EBWebView", "x64")
        os.makedirs(dll_dir)
        shutil.copy(os.path.join(BIN, "..", "webview2-runtime-test-double", "EmbeddedBrowserWebView.dll"), dll_dir)
        folder = "Z:" + os.path.join(cls.runtime, "143.0.3650.58").replace("/", "\\")
        wine_shell("wine reg add 'HKCU\\Software\\Microsoft\\EdgeUpdate\\ClientState\\"
                   "{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}' /v EBWebView /t REG_SZ /d '%s' /f" % folder)
        os.environ["QUILLORY_WV2_DOUBLE_PASSIVE"] = "1"

    @classmethod
    def tearDownClass(cls):
        wine_shell("wine reg delete 'HKCU\\Software\\Microsoft\\EdgeUpdate' /f; wineserver -k")
        shutil.rmtree(cls.runtime, ignore_errors=True)

    def test_one_window_scaled_by_dpi_then_exit_0_on_close(self):
        # Sizes are logical pixels: at 120 DPI the window is 1.25 times as large.
        for dpi in (96, 120):
            with self.subTest(dpi=dpi):
                wine_shell(f"wine reg add 'HKCU\\Control Panel\\Desktop' /v LogPixels /t REG_DWORD /d {dpi} /f; "
                           "wineserver -k; wineserver -w; quillory_wine_prefix_ready")
                scaled = lambda logical: int(logical * dpi / 96 + 0.5)
                client = wine(exe("quillory"))
                try:
                    probe = wine(exe("window-probe"), "Quillory", "30")
                    out, err = probe.communicate(timeout=60)
                    facts = json.loads(out.strip().splitlines()[-1])
                    self.assertEqual(facts["windows"], 1, err)
                    self.assertEqual(facts["client"], [scaled(1180), scaled(820)])
                    self.assertEqual(facts["shrunk"], [scaled(390), scaled(650)], "asked for 100 x 100")
                    windows = clientlib.find_windows("Quillory", timeout=10)
                    self.assertEqual(len(windows), 1)
                    clientlib.close(windows[0])
                    self.assertEqual(client.wait(timeout=30), 0, client.stderr.read())
                finally:
                    if client.poll() is None:
                        client.kill()
                    client.communicate()
        wine_shell("wine reg add 'HKCU\\Control Panel\\Desktop' /v LogPixels /t REG_DWORD /d 96 /f; wineserver -k")

    def test_fatal_paths(self):
        cases = [
            ("quillory-fault-context",
             ["thread 'create-app-ctx' stopped with a fatal error: injected failure while the context is built",
              "the generated application context failed during creation"]),
            ("quillory-fault-no-windows", ["Quillory window configuration is required"]),
            ("quillory-fault-parent",
             ["Failed to setup app: error encountered during setup hook: the window label is not usable: "
              "the parent window 'missing' does not exist"]),
            ("quillory-fault-thread", ["unable to create thread with 8MiB stack: "]),
        ]
        for program, expected in cases:
            with self.subTest(program):
                proc = wine(exe(program))
                try:
                    _, err = proc.communicate(timeout=60)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.communicate()
                    raise
                self.assertEqual(proc.returncode, 101, err)
                lines = err.splitlines()
                at = 0
                for want in expected:
                    hits = [i for i in range(at, len(lines)) if want in lines[i]]
                    self.assertTrue(hits, f"{want!r} not in order in:\n{err}")
                    at = hits[0] + 1


if __name__ == "__main__":
    BIN, WINE_ENV, WINE_ROOT = sys.argv[1:4]
    del sys.argv[1:4]
    unittest.main()
