#!/usr/bin/python3
"""Signing the installer with a certificate made for this run: the program inside, the
uninstaller and the installer are each signed; the installer's signature verifies against
that certificate and not against another one; the password reaches osslsigncode; and a
signing failure fails the build without leaving an installer behind.

Usage: signing_test.py MAKE_INSTALLER IDENTITY_NSH PROGRAM_EXE
"""
import os
import secrets
import shutil
import subprocess
import sys
import tempfile
import unittest

import pefile

MAKE_INSTALLER = IDENTITY = PROGRAM = None


def run(*args, **kwargs):
    return subprocess.run(args, capture_output=True, text=True, **kwargs)


def make_certificate(folder, name):
    key, cert = os.path.join(folder, name + ".key"), os.path.join(folder, name + ".pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                    "-days", "2", "-subj", f"/CN={name}", "-addext", "extendedKeyUsage=codeSigning",
                    "-addext", "keyUsage=critical,digitalSignature"], check=True, capture_output=True)
    return key, cert


class Signing(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="quillory-sign-")
        cls.key, cls.cert = make_certificate(cls.tmp, "Quillory test signer")
        _, cls.other_cert = make_certificate(cls.tmp, "Someone else")
        cls.password = secrets.token_hex(12)
        cls.p12 = os.path.join(cls.tmp, "signer.p12")
        subprocess.run(["openssl", "pkcs12", "-export", "-inkey", cls.key, "-in", cls.cert, "-out", cls.p12,
                        "-passout", "pass:" + cls.password], check=True, capture_output=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def build(self, name, **env):
        output = os.path.join(self.tmp, name)
        full = {k: v for k, v in os.environ.items() if not k.startswith("QUILLORY_SIGN_")}
        full.update(env)
        result = run(MAKE_INSTALLER, IDENTITY, PROGRAM, output, env=full)
        return output, result

    def test_signed_installer_verifies_against_its_certificate_only(self):
        output, result = self.build("quillory-signed-setup.exe", QUILLORY_SIGN_CERT=self.p12,
                                    QUILLORY_SIGN_PASSWORD=self.password, QUILLORY_SIGN_NAME="Quillory")
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertNotIn(self.password, result.stdout + result.stderr)
        pe = pefile.PE(output, fast_load=True)
        security = pe.OPTIONAL_HEADER.DATA_DIRECTORY[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_SECURITY"]]
        self.assertGreater(security.Size, 0, "no signature in the image")
        good = run("osslsigncode", "verify", "-CAfile", self.cert, "-in", output)
        self.assertEqual(good.returncode, 0, good.stdout + good.stderr)
        self.assertIn("Signature verification: ok", good.stdout)
        self.assertIn("Quillory test signer", good.stdout)
        other = run("osslsigncode", "verify", "-CAfile", self.other_cert, "-in", output)
        self.assertNotEqual(other.returncode, 0, other.stdout)

    def test_program_uninstaller_and_installer_are_each_signed(self):
        # osslsigncode behind a wrapper that verifies every image it has just signed; the
        # program and the uninstaller exist only inside the installer afterwards.
        log = os.path.join(self.tmp, "signed.log")
        wrapper = os.path.join(self.tmp, "osslsigncode-checked")
        with open(wrapper, "w") as f:
            f.write(f"""#!/bin/sh
set -e
osslsigncode "$@"
while [ $# -gt 1 ]; do
  case $1 in -in) in=$2 ;; -out) out=$2 ;; esac
  shift
done
if osslsigncode verify -CAfile '{self.cert}' -in "$out" >/dev/null 2>&1; then r=ok; else r=bad; fi
echo "$r $(head -c 2 "$out") $in" >> '{log}'
""")
        os.chmod(wrapper, 0o755)
        output, result = self.build("quillory-each-setup.exe", QUILLORY_SIGN_CERT=self.p12,
                                    QUILLORY_SIGN_PASSWORD=self.password, QUILLORY_OSSLSIGNCODE=wrapper)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        with open(log) as f:
            signed = [line.split(" ", 2) for line in f.read().splitlines()]
        self.assertEqual(len(signed), 3, signed)
        self.assertTrue(all(r == "ok" and mz == "MZ" for r, mz, _ in signed), signed)
        names = sorted(os.path.basename(p) for *_, p in signed)
        self.assertIn("quillory.exe", names)
        self.assertIn(os.path.basename(output), names)
        self.assertEqual(len(set(names)), 3, "the uninstaller was not signed")

    def test_pem_certificate_with_key(self):
        output, result = self.build("quillory-pem-setup.exe", QUILLORY_SIGN_CERT=self.cert,
                                    QUILLORY_SIGN_KEY=self.key)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        good = run("osslsigncode", "verify", "-CAfile", self.cert, "-in", output)
        self.assertEqual(good.returncode, 0, good.stdout + good.stderr)

    def test_wrong_password_fails_and_leaves_no_installer(self):
        output, result = self.build("quillory-bad-setup.exe", QUILLORY_SIGN_CERT=self.p12,
                                    QUILLORY_SIGN_PASSWORD="not-" + self.password)
        self.assertNotEqual(result.returncode, 0, result.stdout)
        self.assertFalse(os.path.exists(output))


if __name__ == "__main__":
    MAKE_INSTALLER, IDENTITY, PROGRAM = sys.argv[1:4]
    del sys.argv[1:4]
    unittest.main()
