#!/usr/bin/python3
"""packaging/source-date-epoch, the one time stamp of every package: SOURCE_DATE_EPOCH when
set (and a clear error when it is not a number), else the checkout's commit date, else the
release date's midnight UTC; never the clock, and never the date of a repository that only
happens to contain the folder.

Usage: source_date_epoch_test.py TOOL
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

TOOL = None


def tool(*args, env_epoch=None):
    env = {k: v for k, v in os.environ.items() if k != "SOURCE_DATE_EPOCH" and not k.startswith("GIT_")}
    if env_epoch is not None:
        env["SOURCE_DATE_EPOCH"] = env_epoch
    return subprocess.run([TOOL, *args], capture_output=True, text=True, env=env)


def git(folder, *args, date=None):
    env = dict(os.environ, GIT_AUTHOR_NAME="t", GIT_AUTHOR_EMAIL="t@example.test", GIT_COMMITTER_NAME="t",
               GIT_COMMITTER_EMAIL="t@example.test")
    if date:
        env.update(GIT_AUTHOR_DATE=date, GIT_COMMITTER_DATE=date)
    subprocess.run(["git", "-C", folder, *args], check=True, capture_output=True, env=env)


class SourceDateEpoch(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="quillory-sde-")
        cls.repo = os.path.join(cls.tmp, "repo")
        os.makedirs(os.path.join(cls.repo, "sub"))
        git(cls.repo, "init", "-q")
        with open(os.path.join(cls.repo, "sub", "f"), "w") as f:
            f.write("x")
        git(cls.repo, "add", "-A")
        git(cls.repo, "commit", "-q", "-m", "one", date="2025-03-04T05:06:07+00:00")
        cls.plain = os.path.join(cls.tmp, "plain")
        os.makedirs(cls.plain)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def test_cases(self):
        commit = "1741064767"  # 2025-03-04 05:06:07 UTC
        midnight = "1797292800"  # 2026-12-15 00:00:00 UTC
        cases = [
            # (arguments, SOURCE_DATE_EPOCH, expected output or None for an error, error text)
            ((self.repo,), None, commit, None),
            ((self.repo, "2026-12-15"), None, commit, None),
            ((self.repo,), "1700000000", "1700000000", None),
            ((self.plain, "2026-12-15"), "42", "42", None),
            ((self.plain, "2026-12-15"), None, midnight, None),
            # A folder inside another checkout is not that checkout.
            ((os.path.join(self.repo, "sub"), "2026-12-15"), None, midnight, None),
            ((self.plain,), None, None, "no release date"),
            ((self.plain, "15.12.2026"), None, None, "no release date"),
            ((self.repo,), "yesterday", None, "not a number of seconds"),
            ((self.repo,), "-5", None, "not a number of seconds"),
        ]
        for args, epoch, expected, error in cases:
            with self.subTest(args=args, epoch=epoch):
                result = tool(*args, env_epoch=epoch)
                if expected is None:
                    self.assertNotEqual(result.returncode, 0, result.stdout)
                    self.assertEqual(result.stdout, "")
                    self.assertIn(error, result.stderr)
                else:
                    self.assertEqual((result.returncode, result.stdout), (0, expected + "\n"), result.stderr)


if __name__ == "__main__":
    TOOL = sys.argv.pop(1)
    unittest.main()
