#!/usr/bin/python3
"""The client's own options, without any display: --version and --help answer and end before
the toolkit starts; an unknown option is refused with the usage; any other argument leaves the
start as it always was (here: no display, so the start-up error).

Usage: test_command_line.py QUILLORY_BINARY VERSION
"""
import os
import subprocess
import sys
import tempfile
import unittest

BINARY = VERSION = None


def run(*args):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env["XDG_DATA_HOME"] = tempfile.mkdtemp(prefix="quillory-data-")
    env["XDG_CACHE_HOME"] = tempfile.mkdtemp(prefix="quillory-cache-")
    result = subprocess.run([BINARY, *args], env=env, capture_output=True, text=True, timeout=30)
    result.data_home, result.cache_home = env["XDG_DATA_HOME"], env["XDG_CACHE_HOME"]
    return result


class CommandLine(unittest.TestCase):
    def test_version_and_help_need_no_display(self):
        version = run("--version")
        self.assertEqual((version.returncode, version.stdout, version.stderr), (0, f"Quillory {VERSION}\n", ""))
        help_ = run("--help")
        self.assertEqual(help_.returncode, 0, help_.stderr)
        self.assertTrue(help_.stdout.startswith("Usage: quillory [--version | --help]\n"), help_.stdout)
        self.assertIn("--version", help_.stdout)
        self.assertEqual(help_.stderr, "")
        for result in (version, help_):
            self.assertEqual(os.listdir(result.data_home), [], "nothing was started, so nothing was written")
            self.assertEqual(os.listdir(result.cache_home), [])

    def test_an_unknown_option_is_refused_with_the_usage(self):
        for option in ("--bogus", "-x", "--version=1"):
            with self.subTest(option):
                result = run(option)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stdout, "")
                self.assertTrue(result.stderr.startswith(f"quillory: unknown option '{option}'\nUsage: quillory"),
                                result.stderr)

    def test_other_arguments_start_as_before(self):
        result = run("https://www.example.org/")
        self.assertEqual(result.returncode, 101)
        self.assertIn("no usable display connection", result.stderr)


if __name__ == "__main__":
    BINARY, VERSION = sys.argv[1:3]
    del sys.argv[1:3]
    unittest.main()
