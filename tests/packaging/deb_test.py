#!/usr/bin/python3
"""The Debian package as CPack makes it from the Linux build: its name, control fields and
computed dependencies, exactly the files a desktop application needs with their modes, icons
of the sizes their folders claim, a desktop entry and AppStream metadata that the reference
validators accept and that point at each other, and a window whose WM_CLASS is the one the
desktop entry names.

Usage (under with-xvfb): deb_test.py BUILD_DIR IDENTIFIER VERSION PRODUCT
"""
import configparser
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import xml.etree.ElementTree as ET

BUILD = IDENTIFIER = VERSION = PRODUCT = None
ICON_SIZES = (16, 24, 32, 48, 64, 256, 512)


def run(*args, **kwargs):
    return subprocess.run(args, capture_output=True, text=True, **kwargs)


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        raise AssertionError(f"{path} is not a PNG")
    return struct.unpack(">II", head[16:24])


class DebPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="quillory-deb-")
        out = os.path.join(cls.tmp, "out")
        built = run("cpack", "-G", "DEB", "-B", out, "--config", os.path.join(BUILD, "CPackConfig.cmake"),
                    cwd=BUILD)
        if built.returncode != 0:
            raise AssertionError(f"cpack failed:\n{built.stdout}\n{built.stderr}")
        cls.deb = os.path.join(out, f"quillory_{VERSION}_amd64.deb")
        if not os.path.isfile(cls.deb):
            raise AssertionError(f"no {cls.deb}; cpack wrote: {os.listdir(out)}")
        cls.root = os.path.join(cls.tmp, "root")
        subprocess.run(["dpkg-deb", "-x", cls.deb, cls.root], check=True)
        cls.desktop = os.path.join(cls.root, "usr/share/applications", IDENTIFIER + ".desktop")
        cls.metainfo = os.path.join(cls.root, "usr/share/metainfo", IDENTIFIER + ".metainfo.xml")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def field(self, name):
        return run("dpkg-deb", "-f", self.deb, name).stdout.strip()

    def test_control_fields(self):
        self.assertEqual(self.field("Package"), "quillory")
        self.assertEqual(self.field("Version"), VERSION)
        self.assertEqual(self.field("Architecture"), "amd64")
        self.assertTrue(self.field("Maintainer"))
        # A synopsis line, then the long text; a CMake list would leave its ';' separators in.
        synopsis, *body = self.field("Description").splitlines()
        self.assertIn(PRODUCT, synopsis)
        self.assertTrue(body)
        self.assertFalse([line for line in body if ";" in line], body)

    def test_dependencies_come_from_the_binary(self):
        depends = [d.strip() for d in self.field("Depends").split(",")]
        names = {re.match(r"[a-z0-9.+-]+", d).group(0) for d in depends}
        for needed in ("libwebkit2gtk-4.1-0", "libgtk-3-0", "libc6", "libstdc++6"):
            self.assertIn(needed, names, depends)
        # dpkg-shlibdeps writes minimum versions; a hand-written list would not have them.
        self.assertTrue(any(d.startswith("libwebkit2gtk-4.1-0 (>=") for d in depends), depends)

    def test_a_spelling_dictionary_is_recommended(self):
        # Recommended, not required: the client runs without one, only unchecked.
        self.assertEqual(self.field("Recommends"), "hunspell-en-us | hunspell-dictionary")
        self.assertNotIn("hunspell", self.field("Depends"))

    def test_exactly_the_application_files(self):
        listing = run("dpkg-deb", "-c", self.deb).stdout.splitlines()
        files = {}
        for line in listing:
            parts = line.split()
            mode, owner, path = parts[0], parts[1], parts[-1]
            self.assertEqual(owner, "root/root", line)
            if not mode.startswith("d"):
                files[path.lstrip(".")] = mode
        expected = {
            "/usr/bin/quillory": "-rwxr-xr-x",
            f"/usr/share/applications/{IDENTIFIER}.desktop": "-rw-r--r--",
            f"/usr/share/metainfo/{IDENTIFIER}.metainfo.xml": "-rw-r--r--",
        }
        for size in ICON_SIZES:
            expected[f"/usr/share/icons/hicolor/{size}x{size}/apps/{IDENTIFIER}.png"] = "-rw-r--r--"
        # What Debian asks of every package.
        for path in ("/usr/share/doc/quillory/copyright", "/usr/share/doc/quillory/changelog.gz",
                     "/usr/share/man/man1/quillory.1.gz", "/usr/share/lintian/overrides/quillory"):
            expected[path] = "-rw-r--r--"
        self.assertEqual(files, expected)

    def test_icons_have_the_size_of_their_folder(self):
        for size in ICON_SIZES:
            path = os.path.join(self.root, f"usr/share/icons/hicolor/{size}x{size}/apps/{IDENTIFIER}.png")
            self.assertEqual(png_size(path), (size, size), path)

    def test_binary_is_stripped_and_runs_from_usr(self):
        binary = os.path.join(self.root, "usr/bin/quillory")
        sections = run("readelf", "-S", "-W", binary).stdout
        self.assertNotIn(".debug_info", sections)
        self.assertNotIn(".symtab", sections)
        dynamic = run("readelf", "-d", "-W", binary).stdout
        self.assertNotRegex(dynamic, r"\((RPATH|RUNPATH)\)", "the build tree's library path leaked in")

    def test_desktop_entry_validates_and_points_at_the_package(self):
        result = run("desktop-file-validate", self.desktop)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual(result.stdout.strip(), "", "desktop-file-validate has hints")
        entry = configparser.ConfigParser(interpolation=None, strict=True)
        entry.optionxform = str
        entry.read(self.desktop, encoding="utf-8")
        main = entry["Desktop Entry"]
        self.assertEqual(main["Name"], PRODUCT)
        self.assertEqual(main["Icon"], IDENTIFIER)
        program = main["Exec"].split()[0]
        self.assertTrue(os.access(os.path.join(self.root, "usr/bin", program), os.X_OK), program)

    def test_metainfo_validates_and_names_the_desktop_entry(self):
        result = run("appstreamcli", "validate", "--no-net", "--pedantic", self.metainfo)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        root = ET.parse(self.metainfo).getroot()
        self.assertEqual(root.findtext("id"), IDENTIFIER)
        self.assertEqual(root.findtext("name"), PRODUCT)
        self.assertEqual(root.find("launchable").text, os.path.basename(self.desktop))
        self.assertEqual(root.find("releases/release").get("version"), VERSION)
        self.assertEqual(root.findtext("provides/binary"), "quillory")

    def test_window_class_matches_the_desktop_entry(self):
        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        entry.read(self.desktop, encoding="utf-8")
        wm_class = entry["Desktop Entry"]["StartupWMClass"]
        data = os.path.join(self.tmp, "data")
        env = dict(os.environ, XDG_DATA_HOME=data, HOME=self.tmp)
        # No network: the window must not reach out to the real service.
        client = subprocess.Popen(["unshare", "--net", os.path.join(self.root, "usr/bin/quillory")], env=env,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        try:
            window = None
            deadline = time.monotonic() + 30
            while window is None and time.monotonic() < deadline and client.poll() is None:
                found = run("xdotool", "search", "--onlyvisible", "--name", f"^{re.escape(PRODUCT)}$").stdout.split()
                window = found[0] if found else None
                time.sleep(0.2)
            self.assertIsNotNone(window, f"no window titled {PRODUCT}")
            prop = run("xprop", "-id", window, "WM_CLASS").stdout
            classes = re.findall(r'"([^"]*)"', prop)
            self.assertEqual(len(classes), 2, prop)
            self.assertIn(wm_class, classes, prop)
        finally:
            client.kill()
            client.communicate()


if __name__ == "__main__":
    BUILD, IDENTIFIER, VERSION, PRODUCT = sys.argv[1:5]
    BUILD = os.path.abspath(BUILD)
    del sys.argv[1:5]
    unittest.main()
