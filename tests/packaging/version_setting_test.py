#!/usr/bin/python3
"""QUILLORY_VERSION, the one place of the product's version: a value that is not three plain
numbers, or that the Windows version block cannot hold, stops the configure step with a
message that names it (before any compiler is looked for, so each case takes a moment).

Usage: version_setting_test.py SOURCE_DIR
"""
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE = None


class VersionSetting(unittest.TestCase):
    def test_bad_versions_stop_the_configure_step(self):
        cases = [("1.0", "three numbers"), ("1.0.1.0", "three numbers"), ("1.02.3", "without leading zeros"),
                 ("v1.0.1", "three numbers"), ("1.0.1-rc1", "three numbers"), ("", "three numbers"),
                 ("1.0.65536", "at most 65535"), ("70000.0.0", "at most 65535")]
        for value, message in cases:
            with self.subTest(value=value):
                build = tempfile.mkdtemp(prefix="quillory-version-")
                try:
                    result = subprocess.run(["cmake", "-S", SOURCE, "-B", build, f"-DQUILLORY_VERSION={value}"],
                                            capture_output=True, text=True, timeout=120)
                finally:
                    shutil.rmtree(build, ignore_errors=True)
                self.assertNotEqual(result.returncode, 0, result.stdout)
                text = " ".join(result.stderr.split())
                self.assertIn(f'QUILLORY_VERSION "{value}"', text)
                self.assertIn(message, text)


if __name__ == "__main__":
    SOURCE = sys.argv.pop(1)
    unittest.main()
