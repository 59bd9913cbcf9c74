#!/usr/bin/python3
"""The deployment settings' checks: a bad value stops the configure step with a message naming
the fault; good values pass. Runs the same CMake code the configure step includes.

usage: deployment_settings_test.py SOURCE_DIR
"""

import os
import subprocess
import sys
import unittest

SOURCE = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
CHECKS = os.path.join(SOURCE, "cmake", "QuilloryDeploymentChecks.cmake")
DEFAULTS = {
    "QUILLORY_SERVICE_DOMAIN": "quillory.app",
    "QUILLORY_IDENTIFIER": "app.quillory.desktop",
    "QUILLORY_AUTHOR": "Quillory Labs",
    "QUILLORY_PUBLISHER": "Quillory Labs",
    "QUILLORY_COPYRIGHT_YEAR": "2026",
}


def check(**overrides):
    values = dict(DEFAULTS, **overrides)
    args = ["cmake"] + [f"-D{k}={v}" for k, v in values.items()] + ["-P", CHECKS]
    return subprocess.run(args, capture_output=True, text=True, timeout=60)


class DeploymentSettings(unittest.TestCase):
    def test_good_values_pass(self):
        for overrides in [{}, {"QUILLORY_SERVICE_DOMAIN": "example.org"},
                          {"QUILLORY_SERVICE_DOMAIN": "xn--bcher-kva.example"},
                          {"QUILLORY_SERVICE_DOMAIN": "a-b.c-d.co.uk"},
                          {"QUILLORY_IDENTIFIER": "org.example.client-2"},
                          {"QUILLORY_PUBLISHER": "Example Ltd."}]:
            with self.subTest(**overrides):
                r = check(**overrides)
                self.assertEqual(r.returncode, 0, r.stderr)

    def test_bad_values_stop_with_a_clear_message(self):
        cases = [
            ("QUILLORY_SERVICE_DOMAIN", "Quillory.App", "lower-case ASCII"),
            ("QUILLORY_SERVICE_DOMAIN", "quillory.app.", "must not end with a dot"),
            ("QUILLORY_SERVICE_DOMAIN", "bücher.example", "xn-- form"),
            ("QUILLORY_SERVICE_DOMAIN", "localhost", "at least two labels"),
            ("QUILLORY_SERVICE_DOMAIN", "a..b", "1 to 63 characters"),
            ("QUILLORY_SERVICE_DOMAIN", "-a.example", "begins or ends with a hyphen"),
            ("QUILLORY_SERVICE_DOMAIN", "ab--c.example", "not an xn-- label"),
            ("QUILLORY_SERVICE_DOMAIN", "xn--.example", "hyphen"),
            ("QUILLORY_SERVICE_DOMAIN", "10.0.0.1", "must not be numeric"),
            ("QUILLORY_SERVICE_DOMAIN", "www.quillory.app", "without its www label"),
            ("QUILLORY_SERVICE_DOMAIN", "a" * 64 + ".example", "1 to 63 characters"),
            ("QUILLORY_SERVICE_DOMAIN", "", "1 to 253 characters"),
            ("QUILLORY_IDENTIFIER", "Quillory", "reverse-domain identifier"),
            ("QUILLORY_IDENTIFIER", "app/quillory", "reverse-domain identifier"),
            ("QUILLORY_IDENTIFIER", "app..quillory", "reverse-domain identifier"),
            ("QUILLORY_PUBLISHER", 'Evil "Corp"', "quotes, backslashes"),
            ("QUILLORY_AUTHOR", "", "must not be empty"),
            ("QUILLORY_COPYRIGHT_YEAR", "26", "four digits"),
        ]
        for variable, value, says in cases:
            with self.subTest(variable=variable, value=value):
                r = check(**{variable: value})
                self.assertNotEqual(r.returncode, 0)
                self.assertIn(says, " ".join(r.stderr.split()))


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
