#!/usr/bin/python3
"""The sanitized end-to-end run fails on a sanitizer's finding (sanitizer build only).

Usage (under with-xvfb): test_sanitizer.py BIN_DIR SANITIZER_RUN WORK_DIR

Each fault build of tests/e2e/faults carries one finding inside the client's navigation decisions.
It runs under sanitizer-run, as the end-to-end tests do, driven by a harness that swallows
everything: it ignores the client's exit code and output and always passes. The run must
still fail, with the sanitizer's report naming the faulty function. The product binary under
the same driver passes cleanly, so the failures come from the findings alone.
"""
import os
import subprocess
import sys
import time
import unittest

import clientlib

BIN = SANITIZER_RUN = WORK = None
WRAPPED = "__wrap__ZN8quillory17allows_navigationERKN3url3UrlE"


def drive(program):
    """The swallowing harness: starts the client with its output discarded, closes its window
    if one comes up, and passes whatever happened."""
    proc = subprocess.Popen([program], env=clientlib.client_env(), stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 60
    while proc.poll() is None and time.monotonic() < deadline:
        windows = clientlib.find_windows("Quillory", timeout=0.5)
        if windows:
            time.sleep(2)  # the start page's navigation decisions happen meanwhile
            clientlib.close(windows[0])
            break
    try:
        proc.wait(timeout=60)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
    return 0


def run_sanitized(program):
    name = os.path.basename(program)
    return subprocess.run([SANITIZER_RUN, "--reports", os.path.join(WORK, name), "--",
                           sys.executable, os.path.abspath(__file__), "--drive", program],
                          capture_output=True, text=True, timeout=300)


class SanitizerFindingsFailTheRun(unittest.TestCase):
    def test_the_product_passes_under_the_same_driver(self):
        proc = run_sanitized(os.path.join(BIN, "quillory"))
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertNotIn("sanitizer report", proc.stderr)

    def test_each_finding_fails_the_run_with_its_report(self):
        cases = [
            # (fault build, what its report must say)
            ("quillory-fault-heap-overflow", ["ERROR: AddressSanitizer: heap-buffer-overflow", "READ of size 1"]),
            # UBSan writes to standard error only, which the driver discards.
            ("quillory-fault-signed-overflow", ["runtime error: signed integer overflow"]),
        ]
        for program, expected in cases:
            with self.subTest(program):
                proc = run_sanitized(os.path.join(BIN, program))
                self.assertEqual(proc.returncode, 1, proc.stderr)
                self.assertIn("sanitizer-run: a sanitizer report from a program under test", proc.stderr)
                for text in expected + [WRAPPED]:
                    self.assertIn(text, proc.stderr)


if __name__ == "__main__":
    if sys.argv[1] == "--drive":
        sys.exit(drive(sys.argv[2]))
    BIN, SANITIZER_RUN, WORK = sys.argv[1:4]
    del sys.argv[1:4]
    unittest.main()
