#!/usr/bin/python3
"""The Debian package as a system meets it, in a throwaway root (dpkg --root; the machine's
own package database is never touched): installing it over the previous version upgrades in
place (the database has the new version, every file is the new package's, nothing of the old
one stays), removing it leaves nothing; and lintian has nothing to say that the package's
override file does not justify.

Usage: deb_upgrade_test.py BUILD_DIR PREVIOUS_DEB PREVIOUS_VERSION VERSION
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

BUILD = PREVIOUS_DEB = PREVIOUS_VERSION = VERSION = None


def run(*args, **kwargs):
    return subprocess.run(args, capture_output=True, text=True, **kwargs)


def package_files(deb):
    """{path: bytes} of the regular files in a package."""
    tmp = tempfile.mkdtemp(prefix="quillory-deb-x-")
    try:
        subprocess.run(["dpkg-deb", "-x", deb, tmp], check=True)
        files = {}
        for root, _, names in os.walk(tmp):
            for n in names:
                path = os.path.join(root, n)
                with open(path, "rb") as f:
                    files["/" + os.path.relpath(path, tmp)] = f.read()
        return files
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


class DebUpgrade(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="quillory-deb-upgrade-")
        out = os.path.join(cls.tmp, "out")
        built = run("cpack", "-G", "DEB", "-B", out, "--config", os.path.join(BUILD, "CPackConfig.cmake"), cwd=BUILD)
        if built.returncode != 0:
            raise AssertionError(f"cpack failed:\n{built.stdout}\n{built.stderr}")
        cls.deb = os.path.join(out, f"quillory_{VERSION}_amd64.deb")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def make_root(self):
        root = tempfile.mkdtemp(prefix="root-", dir=self.tmp)
        admin = os.path.join(root, "var", "lib", "dpkg")
        for sub in ("info", "updates", "triggers"):
            os.makedirs(os.path.join(admin, sub))
        for name in ("status", "available"):
            open(os.path.join(admin, name), "w").close()
        return root, admin

    def dpkg(self, root, *args):
        # The throwaway database knows none of the system's libraries: their absence is not
        # this test's concern. The package has no maintainer scripts, so nothing runs in the root.
        return run("dpkg", f"--root={root}", "--log=/dev/null", "--force-depends", *args)

    def installed_version(self, admin):
        return run("dpkg-query", f"--admindir={admin}", "-W", "-f=${Version} ${db:Status-Status}", "quillory").stdout

    def files_in(self, root):
        found = set()
        for base, dirs, names in os.walk(root):
            rel = "/" + os.path.relpath(base, root)
            if rel.startswith("/var/lib/dpkg"):
                continue
            found.update(os.path.join(rel, n) if rel != "/." else "/" + n for n in names)
        return {p.replace("/./", "/") for p in found}

    def test_upgrade_over_the_previous_version_then_remove(self):
        root, admin = self.make_root()
        first = self.dpkg(root, "-i", PREVIOUS_DEB)
        self.assertEqual(first.returncode, 0, first.stdout + first.stderr)
        self.assertEqual(self.installed_version(admin), f"{PREVIOUS_VERSION} installed")
        old, new = package_files(PREVIOUS_DEB), package_files(self.deb)
        self.assertNotEqual(old["/usr/bin/quillory"], new["/usr/bin/quillory"], "the two versions' programs are equal")

        second = self.dpkg(root, "-i", self.deb)
        self.assertEqual(second.returncode, 0, second.stdout + second.stderr)
        self.assertIn(f"over ({PREVIOUS_VERSION})", second.stdout, "dpkg did not see an upgrade")
        self.assertEqual(self.installed_version(admin), f"{VERSION} installed")
        # Exactly the new package's files, each with the new package's bytes.
        self.assertEqual(self.files_in(root), set(new))
        for path, data in new.items():
            with open(root + path, "rb") as f:
                self.assertTrue(f.read() == data, f"{path} is not the new package's")
        listed = run("dpkg-query", f"--admindir={admin}", "-L", "quillory").stdout.split()
        self.assertTrue(set(new) <= set(listed), set(new) - set(listed))

        removed = self.dpkg(root, "--purge", "quillory")
        self.assertEqual(removed.returncode, 0, removed.stdout + removed.stderr)
        self.assertEqual(self.files_in(root), set())

    def test_lintian_is_clean_or_justified(self):
        result = run("lintian", "--fail-on", "error,warning", "--display-info", "--show-overrides", "--no-tag-display-limit",
                     self.deb)
        report = result.stdout + result.stderr
        self.assertEqual(result.returncode, 0, report)
        # An override that matches nothing hides nothing and is out of date.
        self.assertNotIn("unused-override", report)
        shown = [line for line in report.splitlines() if line[:2] in ("E:", "W:", "I:")]
        self.assertEqual(shown, [], report)


if __name__ == "__main__":
    BUILD, PREVIOUS_DEB, PREVIOUS_VERSION, VERSION = sys.argv[1:5]
    BUILD = os.path.abspath(BUILD)
    del sys.argv[1:5]
    unittest.main()
