#!/usr/bin/python3
"""Proves the test harness itself: the stand-in service in its namespace, and the display helper."""

import json
import os
import socket
import subprocess
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SERVICE_RUN = os.path.join(HERE, "service-run")
WITH_XVFB = os.path.join(HERE, "with-xvfb")
DOMAIN = os.environ.get("QUILLORY_SERVICE_DOMAIN", "quillory.app")
WWW = "www." + DOMAIN


def read_log(state):
    # A last line without its newline is still being written.
    with open(os.path.join(state, "requests.jsonl"), encoding="utf-8") as f:
        return [json.loads(line) for line in f if line.endswith("\n") and line.strip()]


class StandInService(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="standin-")
        self.state = self.tmp.name

    def tearDown(self):
        self.tmp.cleanup()

    def run_inside(self, script):
        return subprocess.run([SERVICE_RUN, "--state", self.state, "--domain", DOMAIN, "--",
                               "/bin/sh", "-c", script],
                              capture_output=True, text=True, timeout=60)

    def test_login_page_over_verified_tls_is_served_and_logged(self):
        # curl checks the certificate against the system bundle, which only the
        # namespace's view of it makes trust the test CA.
        r = self.run_inside(f"curl -sS --fail https://{WWW}/login")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("<form", r.stdout)
        self.assertIn("Sign in", r.stdout)
        log = read_log(self.state)
        self.assertEqual([(e["method"], e["host"], e["path"]) for e in log], [("GET", WWW, "/login")])
        self.assertIn("User-Agent", log[0]["headers"])

    def test_certificate_checking_is_on(self):
        # localhost reaches the same server, but the certificate does not name it.
        r = self.run_inside("curl -sS https://localhost/login")
        self.assertNotEqual(r.returncode, 0)
        self.assertEqual(read_log(self.state), [])

    def test_pages_and_redirects_added_by_a_test(self):
        os.makedirs(os.path.join(self.state, "pages", DOMAIN))
        with open(os.path.join(self.state, "pages", DOMAIN, "hello.html"), "w") as f:
            f.write("<p>added page</p>")
        with open(os.path.join(self.state, "routes.json"), "w") as f:
            json.dump({"redirects": {WWW + "/old": f"https://{DOMAIN}/hello.html"}}, f)
        r = self.run_inside(f"curl -sS --fail -L https://{WWW}/old")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout, "<p>added page</p>")
        self.assertEqual([(e["host"], e["path"]) for e in read_log(self.state)],
                         [(WWW, "/old"), (DOMAIN, "/hello.html")])

    def test_content_types_and_delays_added_by_a_test(self):
        # A page whose name says no type, and a slow answer (a service that keeps the client waiting).
        os.makedirs(os.path.join(self.state, "pages", WWW))
        with open(os.path.join(self.state, "pages", WWW, "start"), "w") as f:
            f.write("<p>start</p>")
        with open(os.path.join(self.state, "routes.json"), "w") as f:
            json.dump({"types": {WWW + "/start": "text/html"}, "delays": {WWW + "/start": 2}}, f)
        r = self.run_inside(f"curl -sS --fail -o /dev/null -w '%{{content_type}} %{{time_total}}' https://{WWW}/start")
        self.assertEqual(r.returncode, 0, r.stderr)
        content_type, seconds = r.stdout.split()
        self.assertEqual(content_type, "text/html")
        self.assertGreaterEqual(float(seconds), 2)

    def test_page_files_cannot_escape_their_folder(self):
        os.makedirs(os.path.join(self.state, "pages", WWW))
        with open(os.path.join(self.state, "pages", "outside.txt"), "w") as f:
            f.write("outside the host folder")
        r = self.run_inside(f"curl -sS --path-as-is https://{WWW}/../outside.txt https://{WWW}/%2e%2e/outside.txt")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertNotIn("outside the host folder", r.stdout)
        self.assertEqual(len(read_log(self.state)), 2)

    def test_names_resolve_to_the_stand_in_only_inside(self):
        r = self.run_inside(f"getent hosts {WWW} example.test")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(sorted(line.split()[0] for line in r.stdout.splitlines()), ["127.0.0.1", "127.0.0.1"])
        try:
            outside = {ai[4][0] for ai in socket.getaddrinfo(WWW, 443)}
        except socket.gaierror:
            outside = set()
        self.assertNotIn("127.0.0.1", outside)
        with open("/etc/hosts", encoding="utf-8") as f:
            self.assertNotIn(WWW, f.read())


class VirtualDisplay(unittest.TestCase):
    def test_command_gets_a_working_display_that_is_stopped_afterwards(self):
        r = subprocess.run([WITH_XVFB, "sh", "-c", 'echo "$DISPLAY"; xwininfo -root'],
                           capture_output=True, text=True, timeout=60)
        self.assertEqual(r.returncode, 0, r.stderr)
        display = r.stdout.splitlines()[0]
        self.assertRegex(display, r"^:\d+$")
        self.assertIn("Width: 1920", r.stdout)
        gone = subprocess.run(["xwininfo", "-root", "-display", display], capture_output=True, timeout=30)
        self.assertNotEqual(gone.returncode, 0)

    def test_exit_code_passes_through(self):
        r = subprocess.run([WITH_XVFB, "sh", "-c", "exit 7"], timeout=60)
        self.assertEqual(r.returncode, 7)


if __name__ == "__main__":
    unittest.main(verbosity=2)
