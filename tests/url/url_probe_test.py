#!/usr/bin/python3
"""url-probe through the real binary: one JSON answer per line, bad lines answered, never a stop.

usage: url_probe_test.py PROBE [EMULATOR...]
"""

import json
import subprocess
import sys
import unittest

PROBE = sys.argv[1:]


def probe(lines):
    data = b"".join(line if isinstance(line, bytes) else line.encode() for line in lines)
    r = subprocess.run(PROBE, input=data, capture_output=True, timeout=120)
    assert r.returncode == 0, r.stderr
    return [json.loads(l) for l in r.stdout.decode().splitlines()]


class UrlProbe(unittest.TestCase):
    def test_fields_failures_and_bad_lines_in_one_stream(self):
        lines = [
            json.dumps({"input": "HTTPS://WWW.Quillory.APP:443/a/../login?x#y", "base": None}) + "\n",
            json.dumps({"input": "../b?q", "base": "http://user:pw@example.com:8080/a/c"}) + "\n",
            json.dumps({"input": "http://[::1", "base": None}) + "\n",
            json.dumps({"input": "x", "base": "not a url"}) + "\n",
            "{not json\n",
            b'{"input": "https://quillory.app/\xff"}\n',  # invalid UTF-8 inside the JSON
            json.dumps(["input"]) + "\n",
            json.dumps({"input": 5}) + "\n",
            json.dumps({"input": "https://quillory.app/"}) + "\r\n",
        ]
        out = probe(lines)
        self.assertEqual(len(out), len(lines))
        self.assertEqual(out[0], {
            "input": "HTTPS://WWW.Quillory.APP:443/a/../login?x#y",
            "href": "https://www.quillory.app/login?x#y", "protocol": "https:",
            "username": "", "password": "", "host": "www.quillory.app", "hostname": "www.quillory.app",
            "port": "", "pathname": "/login", "search": "?x", "hash": "#y", "allowed": True})
        self.assertEqual(out[1]["href"], "http://user:pw@example.com:8080/b?q")
        self.assertEqual((out[1]["port"], out[1]["allowed"]), ("8080", False))
        self.assertEqual((out[2]["failure"], out[2]["allowed"]), (True, False))
        self.assertEqual((out[3]["failure"], out[3]["allowed"]), (True, False))
        for bad in out[4:8]:
            self.assertEqual(list(bad), ["error"])
            self.assertTrue(bad["error"])
        self.assertEqual(out[8]["allowed"], True)

    def test_empty_input_gives_empty_output(self):
        self.assertEqual(probe([]), [])


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
