#!/usr/bin/python3
"""The Windows installer in a fresh Wine prefix, the way a user's machine meets it: the image
is a per-user installer with the application's icon and version block; a silent install puts
the program, the Start-menu shortcut and the uninstall entry where Windows expects them and
finishes although this prefix has no WebView2 runtime; the installed program behaves as the
built one; the silent uninstall (the entry's QuietUninstallString) removes all of it and keeps
the web view's data folder, which only /REMOVEDATA deletes.

Usage (under with-xvfb): installer_wine_test.py INSTALLER BUILT_EXE WINE_ENV WINE_ROOT ICO
                         PRODUCT VERSION PUBLISHER IDENTIFIER
"""
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest

import pefile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import clientlib  # noqa: E402

ARGS = None
UNINSTALL_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall"
RUNTIME_MISSING = "Could not find the webview runtime, make sure it is installed"
WEBVIEW2_DOWNLOAD = "https://developer.microsoft.com/en-us/microsoft-edge/webview2"
WEBVIEW2_CLIENTS = r"HKLM\Software\Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"


def wine_env():
    # No menu entries or file associations on the host for what the installer creates.
    return dict(os.environ, QUILLORY_WINE_ROOT=ARGS.wine_root,
                WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=")


def wine(*args, timeout=120):
    # Output through files, not pipes: a Wine service process started on the way would keep
    # a pipe open after the program has ended.
    script = f'. "{ARGS.wine_env}" && exec wine "$@"'
    with tempfile.TemporaryFile("w+") as out, tempfile.TemporaryFile("w+") as err:
        proc = subprocess.run(["bash", "-c", script, "wine", *args], env=wine_env(), stdin=subprocess.DEVNULL,
                              stdout=out, stderr=err, timeout=timeout)
        out.seek(0)
        err.seek(0)
        return subprocess.CompletedProcess(proc.args, proc.returncode, out.read(), err.read())


def wine_popen(*args):
    script = f'. "{ARGS.wine_env}" && exec wine "$@"'
    return subprocess.Popen(["bash", "-c", script, "wine", *args], env=wine_env(), stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


def wine_shell(command):
    subprocess.run(["bash", "-c", f'. "{ARGS.wine_env}" && {command}'], env=wine_env(), check=False,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def windows_folder(variable):
    """A folder of the prefix's user as (Windows path, Unix path)."""
    win = wine("cmd", "/c", f"echo %{variable}%").stdout.strip()
    unix = wine("winepath", "-u", win).stdout.strip()
    assert win and unix, variable
    return win, unix


# What reg prints for a key that is not there (Wine's wording, and Windows'); Wine's reg
# prints it on stdout.
NO_KEY = re.compile(r"unable to find the specified registry key", re.IGNORECASE)


def reg_values(key):
    """The values of a registry key as {name: (type, data)}, or None when there is no key.

    Only reg's own "unable to find" means no key. Any other failure (once seen under load,
    with the installer's entry in place) is said on stderr and the query made once more; a
    second one fails the test with what reg and Wine printed, never reads as a missing key."""
    out = wine("reg", "query", key)
    if out.returncode != 0 and not NO_KEY.search(out.stdout + out.stderr):
        sys.stderr.write(f"reg query {key} failed (exit {out.returncode}): {out.stdout.strip()} "
                         f"{out.stderr.strip()}; querying again\n")
        time.sleep(1)
        out = wine("reg", "query", key)
    if out.returncode != 0:
        if NO_KEY.search(out.stdout + out.stderr):
            return None
        raise AssertionError(f"reg query {key}: exit {out.returncode}: {out.stdout.strip()} {out.stderr.strip()}")
    values = {}
    for line in out.stdout.splitlines():
        m = re.match(r"^\s{4}(\S.*?)\s{4}(REG_\w+)\s{4}(.*)$", line)
        if m:
            values[m.group(1)] = (m.group(2), m.group(3).rstrip("\r"))
    return values


def ico_images(path):
    with open(path, "rb") as f:
        data = f.read()
    _, kind, count = struct.unpack_from("<HHH", data, 0)
    assert kind == 1, path
    images = []
    for i in range(count):
        w, h, _, _, _, _, size, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * i)
        images.append(((w or 256, h or 256), data[offset:offset + size]))
    return images


def wait_until(condition, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.25)
    return condition()


def observe(exe):
    """What starting a program shows: the title of the first window it opens (closed at once
    as a user would), its exit code and its standard error."""
    proc = wine_popen(exe)
    title = None
    try:
        deadline = time.monotonic() + 60
        while proc.poll() is None and time.monotonic() < deadline:
            for name in (ARGS.product, "Error"):
                found = clientlib.find_windows(name, timeout=0.1)
                if found:
                    title = name
                    time.sleep(0.5)
                    clientlib.close(found[0])
                    break
            if title:
                break
        _, err = proc.communicate(timeout=30)
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.communicate()
    return title, proc.returncode, err


class ImageChecks:
    """What Windows shows of an installer or uninstaller image before it runs."""

    def check_image(self, path, description):
        pe = pefile.PE(path)
        self.assertEqual(pe.FILE_HEADER.Machine, 0x8664, "an x86-64 image (no 32-bit Wine here)")
        strings = {}
        for info in getattr(pe, "FileInfo", []):
            for entry in info:
                for table in getattr(entry, "StringTable", []):
                    strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
        self.assertEqual(strings.get("ProductName"), ARGS.product)
        self.assertEqual(strings.get("ProductVersion"), ARGS.version)
        self.assertEqual(strings.get("CompanyName"), ARGS.publisher)
        self.assertIn(ARGS.publisher, strings.get("LegalCopyright", ""))
        self.assertEqual(strings.get("FileDescription"), description)
        fixed = pe.VS_FIXEDFILEINFO[0]
        major, minor, patch = (int(x) for x in ARGS.version.split("."))
        self.assertEqual((fixed.ProductVersionMS, fixed.ProductVersionLS), ((major << 16) | minor, patch << 16))
        # Every picture of the application's icon, byte for byte.
        icons = []
        for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
            if kind.id == pefile.RESOURCE_TYPE["RT_ICON"]:
                for entry in kind.directory.entries:
                    for lang in entry.directory.entries:
                        icons.append(pe.get_data(lang.data.struct.OffsetToData, lang.data.struct.Size))
            if kind.id == pefile.RESOURCE_TYPE["RT_MANIFEST"]:
                lang = kind.directory.entries[0].directory.entries[0]
                manifest = pe.get_data(lang.data.struct.OffsetToData, lang.data.struct.Size).decode()
                self.assertRegex(manifest, r'requestedExecutionLevel\s+level="asInvoker"',
                                 "a per-user installer must not ask for administrator rights")
        for (w, h), image in ico_images(ARGS.ico):
            self.assertIn(image, icons, f"the {w}x{h} picture of the application icon")
        security = pe.OPTIONAL_HEADER.DATA_DIRECTORY[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_SECURITY"]]
        self.assertEqual(security.Size, 0, "signed although no certificate is configured")



class InstallerImage(ImageChecks, unittest.TestCase):
    def test_installer_image(self):
        self.assertTrue(os.path.basename(ARGS.installer).endswith(f"-{ARGS.version}-setup.exe"))
        self.check_image(ARGS.installer, f"{ARGS.product} Setup")
        self.assertLessEqual(os.path.getsize(ARGS.installer), 1536 * 1024, "the installer's size budget")


class InstallRound(ImageChecks, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # A fresh prefix; a server left by an earlier run must not serve it.
        wine_shell("wineserver -k")
        shutil.rmtree(ARGS.wine_root, ignore_errors=True)
        try:
            wine_shell("quillory_wine_prefix_ready")
            cls.local_win, cls.local = windows_folder("LOCALAPPDATA")
            _, cls.appdata = windows_folder("APPDATA")
        except BaseException:
            wine_shell("wineserver -k")
            raise

    @classmethod
    def tearDownClass(cls):
        wine_shell("wineserver -k")

    def install_dir(self):
        return os.path.join(self.local, "Programs", ARGS.product)

    def shortcut(self):
        return os.path.join(self.appdata, "Microsoft", "Windows", "Start Menu", "Programs", ARGS.product + ".lnk")

    def uninstall_key(self):
        return f"{UNINSTALL_KEY}\\{ARGS.identifier}"

    def install(self):
        result = wine(ARGS.installer, "/S")
        self.assertEqual(result.returncode, 0, result.stderr)

    def uninstall(self, *extra):
        # As Windows does it: the entry's own command. The uninstaller copies itself away and
        # returns at once; it is done when its entry and files are gone.
        command = reg_values(self.uninstall_key())["QuietUninstallString"][1]
        m = re.fullmatch(r'"([^"]+)"((?:\s+\S+)*)', command)
        self.assertIsNotNone(m, command)
        argv = [m.group(1), *m.group(2).split()]
        result = wine(*argv, *extra)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertTrue(wait_until(lambda: not os.path.exists(self.install_dir())
                                   and reg_values(self.uninstall_key()) is None, 60),
                        f"left behind: {os.listdir(self.install_dir()) if os.path.exists(self.install_dir()) else ''}")

    def test_silent_install_run_and_uninstall(self):
        self.install()
        exe = os.path.join(self.install_dir(), "quillory.exe")
        exe_win = f"{self.local_win}\\Programs\\{ARGS.product}\\quillory.exe"
        with open(exe, "rb") as a, open(ARGS.built_exe, "rb") as b:
            self.assertTrue(a.read() == b.read(), "the installed program differs from the built one")
        uninstaller = os.path.join(self.install_dir(), "uninstall.exe")
        self.check_image(uninstaller, f"{ARGS.product} Setup")

        with open(self.shortcut(), "rb") as f:
            link = f.read().lower()
        self.assertTrue(exe_win.lower().encode() in link or exe_win.lower().encode("utf-16-le") in link,
                        "the Start-menu shortcut does not start the installed program")

        values = reg_values(self.uninstall_key())
        if values is None:
            # Seen once under load: what the Uninstall key holds then says where the entry went.
            listing = wine("reg", "query", UNINSTALL_KEY, "/s")
            self.fail(f"no uninstall entry; {UNINSTALL_KEY} holds: {listing.stdout.strip()} {listing.stderr.strip()}")
        self.assertEqual(values["DisplayName"], ("REG_SZ", ARGS.product))
        self.assertEqual(values["DisplayVersion"], ("REG_SZ", ARGS.version))
        self.assertEqual(values["Publisher"], ("REG_SZ", ARGS.publisher))
        self.assertEqual(values["DisplayIcon"][1].lower(), exe_win.lower() + ",0")
        uninstaller_win = exe_win.rsplit("\\", 1)[0] + "\\uninstall.exe"
        self.assertEqual(values["UninstallString"][1].lower(), f'"{uninstaller_win}"'.lower())
        self.assertEqual(values["QuietUninstallString"][1].lower(), f'"{uninstaller_win}" /s'.lower())
        kind, size = values["EstimatedSize"]
        self.assertEqual(kind, "REG_DWORD")
        on_disk = sum(os.path.getsize(os.path.join(self.install_dir(), n)) for n in os.listdir(self.install_dir()))
        self.assertAlmostEqual(int(size, 16), on_disk / 1024, delta=8, msg="EstimatedSize is in KiB")

        # The program from its installed place does what the built one does; in this prefix
        # there is no WebView2 runtime.
        built = observe(ARGS.built_exe)
        installed = observe(exe)
        print(f"built program: window {built[0]!r}, exit {built[1]}; installed: window {installed[0]!r}, "
              f"exit {installed[1]}", file=sys.stderr)
        self.assertIn(built[:2], [(ARGS.product, 0), ("Error", 101)], built[2])
        self.assertEqual(installed[:2], built[:2], installed[2])
        if built[1] == 101:
            self.assertIn(RUNTIME_MISSING, installed[2])

        # The web view's data (here a stand-in for a signed-in session) outlives the program.
        data = os.path.join(self.local, ARGS.identifier)
        os.makedirs(os.path.join(data, "EBWebView", "Default"), exist_ok=True)
        cookies = os.path.join(data, "EBWebView", "Default", "Cookies")
        with open(cookies, "w") as f:
            f.write("session")
        self.uninstall()
        self.assertFalse(os.path.exists(self.shortcut()))
        self.assertTrue(os.path.isfile(cookies), "the uninstaller removed the user's data folder")

    def interactive_install(self):
        """Installs through the wizard (Install, then whatever follows) with a stand-in for
        the host's browser; returns the addresses it was asked to open and whether the
        installer asked about the runtime."""
        opener = os.path.join(ARGS.wine_root, "opener")
        os.makedirs(opener, exist_ok=True)
        opened = os.path.join(opener, "opened")
        if os.path.exists(opened):
            os.remove(opened)
        with open(os.path.join(opener, "xdg-open"), "w") as f:
            f.write(f'#!/bin/sh\necho "$@" >> "{opened}"\n')
        os.chmod(os.path.join(opener, "xdg-open"), 0o755)
        env = wine_env()
        env["PATH"] = opener + ":" + env["PATH"]
        setup = f"{ARGS.product} Setup"
        # The program it starts at the end would hold pipes open: no pipes.
        proc = subprocess.Popen(["bash", "-c", f'. "{ARGS.wine_env}" && exec wine "$@"', "wine", ARGS.installer],
                                env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        asked = False
        try:
            wizard = clientlib.find_windows(setup + " ", timeout=60) or clientlib.find_windows(setup, timeout=1)
            self.assertTrue(wizard, "no installer window")
            time.sleep(0.5)
            # The directory page's default button is Install.
            subprocess.run(["xdotool", "key", "--window", str(wizard[0]), "Return"], check=True)
            installed = lambda: reg_values(self.uninstall_key()) is not None
            self.assertTrue(wait_until(installed, 60), "the wizard did not install")
            # The question comes last; Wine may replace its window while it maps, so answer
            # "Yes" until the browser is asked.
            deadline = time.monotonic() + 8
            while time.monotonic() < deadline and not os.path.exists(opened):
                question = [w for w in clientlib.find_windows(setup, timeout=0.5) if w not in wizard]
                if question:
                    asked = True
                    subprocess.run(["xdotool", "key", "--window", str(question[0]), "y"], capture_output=True)
                    wait_until(lambda: os.path.exists(opened), 3)
            if asked:
                time.sleep(1)
            # Finish, with its box "Start" ticked as it comes: the program starts.
            time.sleep(1)
            subprocess.run(["xdotool", "key", "--window", str(wizard[0]), "Return"], check=True)
            proc.wait(timeout=30)
            started = clientlib.find_windows(ARGS.product, timeout=30) or clientlib.find_windows("Error", timeout=1)
            self.assertTrue(started, "the finish page did not start the program")
            clientlib.close(started[0])
            self.assertTrue(wait_until(lambda: started[0] not in clientlib.find_windows(ARGS.product, timeout=0.1)
                                       + clientlib.find_windows("Error", timeout=0.1), 30))
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
        urls = open(opened).read().split() if os.path.exists(opened) else []
        return asked, urls

    def test_wizard_offers_the_runtime_download_only_when_none_is_registered(self):
        asked, urls = self.interactive_install()
        self.assertTrue(asked, "no question about the missing WebView2 runtime")
        self.assertEqual(urls, [WEBVIEW2_DOWNLOAD])
        # Asked to, the uninstaller removes the data folder too.
        data = os.path.join(self.local, ARGS.identifier)
        os.makedirs(data, exist_ok=True)
        with open(os.path.join(data, "Local State"), "w") as f:
            f.write("{}")
        self.uninstall("/REMOVEDATA")
        self.assertFalse(os.path.exists(data), "the data folder is still there after /REMOVEDATA")
        self.assertFalse(os.path.exists(self.shortcut()))
        # A runtime registered for the machine, where its own installer puts it.
        added = wine("reg", "add", WEBVIEW2_CLIENTS, "/v", "pv", "/t", "REG_SZ", "/d", "143.0.3650.58", "/f",
                     "/reg:32")
        self.assertEqual(added.returncode, 0, added.stderr)
        try:
            asked, urls = self.interactive_install()
            self.assertFalse(asked, "asked about the runtime although one is registered")
            self.assertEqual(urls, [])
            self.uninstall()
        finally:
            wine("reg", "delete", WEBVIEW2_CLIENTS, "/f", "/reg:32")


if __name__ == "__main__":
    names = ["installer", "built_exe", "wine_env", "wine_root", "ico", "product", "version", "publisher",
             "identifier"]
    ARGS = type("Args", (), dict(zip(names, sys.argv[1:10])))
    del sys.argv[1:10]
    unittest.main()
