#!/usr/bin/python3
"""The winget manifest says what the setup program is: the files of a multi-file manifest
agree with each other and with the built installer (its SHA-256, its version block, that it
is an NSIS image that asks for no administrator rights, the exit codes the installer script
defines); a manifest written for another file fails the check. On a release folder, also:
exactly the expected files, and SHA256SUMS verifies with sha256sum -c.

Usage: release_test.py manifest RELEASE_JSON INSTALLER NSI_SCRIPT
       release_test.py release RELEASE_DIR RELEASE_JSON NSI_SCRIPT
"""
import hashlib
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

import pefile
import yaml

HERE = os.path.dirname(os.path.abspath(__file__))
GENERATOR = os.path.join(HERE, "..", "..", "packaging", "windows", "winget-manifest")
MODE = FACTS = NSI = INSTALLER = RELEASE_DIR = None
MANIFEST_VERSION = re.compile(r"^\d+\.\d+\.\d+$")
IDENTIFIER = re.compile(r'^[^.\s\\/:*?"<>|\x01-\x1f]{1,32}(\.[^.\s\\/:*?"<>|\x01-\x1f]{1,32}){1,7}$')
SHA256 = re.compile(r"^[A-Fa-f0-9]{64}$")
# Keys each manifest type may hold (the winget schema's properties that we use or that a
# reviewer may add); anything else is a typo that winget would reject.
ALLOWED = {
    "version": {"PackageIdentifier", "PackageVersion", "DefaultLocale", "ManifestType", "ManifestVersion"},
    "installer": {"PackageIdentifier", "PackageVersion", "InstallerLocale", "InstallerType", "Scope", "InstallModes",
                  "InstallerSwitches", "UpgradeBehavior", "ExpectedReturnCodes", "ProductCode", "ReleaseDate",
                  "AppsAndFeaturesEntries", "Installers", "ManifestType", "ManifestVersion", "MinimumOSVersion"},
    "defaultLocale": {"PackageIdentifier", "PackageVersion", "PackageLocale", "Publisher", "PublisherUrl", "Author",
                      "PackageName", "PackageUrl", "License", "LicenseUrl", "Copyright", "ShortDescription",
                      "Description", "ReleaseNotesUrl", "Tags", "ManifestType", "ManifestVersion"},
}
RETURN_RESPONSES = {"packageInUse", "packageInUseByApplication", "downgrade", "contactSupport", "custom",
                    "cancelledByUser", "alreadyInstalled", "installInProgress", "fileInUse"}


def version_strings(path):
    pe = pefile.PE(path)
    strings = {}
    for info in getattr(pe, "FileInfo", []):
        for entry in info:
            for table in getattr(entry, "StringTable", []):
                strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
    manifest = ""
    for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if kind.id == pefile.RESOURCE_TYPE["RT_MANIFEST"]:
            lang = kind.directory.entries[0].directory.entries[0]
            manifest = pe.get_data(lang.data.struct.OffsetToData, lang.data.struct.Size).decode()
    return strings, pe.VS_FIXEDFILEINFO[0], manifest


def exit_codes(nsi):
    with open(nsi, encoding="utf-8") as f:
        return {name: int(value) for name, value in re.findall(r"^!define (EXIT_\w+) (\d+)$", f.read(), re.M)}


def manifest_problems(folder, installer, facts):
    """Everything wrong with the manifest in `folder` as a description of `installer`."""
    problems = []
    check = lambda ok, text: ok or problems.append(text)
    docs = {}
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), encoding="utf-8") as f:
            doc = yaml.safe_load(f)
        check(isinstance(doc, dict), f"{name}: not a mapping")
        docs[doc.get("ManifestType")] = (name, doc)
    check(set(docs) == set(ALLOWED), f"manifest types {sorted(map(str, docs))}, expected {sorted(ALLOWED)}")
    if problems:
        return problems
    identifier = docs["version"][1]["PackageIdentifier"]
    version = docs["version"][1]["PackageVersion"]
    check(IDENTIFIER.match(identifier), f"PackageIdentifier {identifier!r} is not Publisher.Name")
    expected_names = {"version": f"{identifier}.yaml", "installer": f"{identifier}.installer.yaml",
                      "defaultLocale": f"{identifier}.locale.{docs['version'][1].get('DefaultLocale')}.yaml"}
    for kind, (name, doc) in docs.items():
        check(name == expected_names[kind], f"{name}: the {kind} manifest's file is named {expected_names[kind]}")
        check(doc.get("PackageIdentifier") == identifier, f"{name}: PackageIdentifier {doc.get('PackageIdentifier')}")
        check(str(doc.get("PackageVersion")) == version, f"{name}: PackageVersion {doc.get('PackageVersion')}")
        check(MANIFEST_VERSION.match(str(doc.get("ManifestVersion"))), f"{name}: ManifestVersion")
        check(doc.get("ManifestVersion") == docs["version"][1].get("ManifestVersion"), f"{name}: other ManifestVersion")
        unknown = set(doc) - ALLOWED[kind]
        check(not unknown, f"{name}: keys the {kind} manifest does not have: {sorted(unknown)}")
    check(folder.replace(os.sep, "/").endswith("/" + "/".join([identifier[0].lower(), *identifier.split("."), version])),
          f"{folder}: not in the repository's manifests/<letter>/<Publisher>/<Name>/<version> layout")

    strings, fixed, pe_manifest = version_strings(installer)
    with open(installer, "rb") as f:
        data = f.read()
    inst = docs["installer"][1]
    locale = docs["defaultLocale"][1]
    # The version, publisher and names are those the installer carries in its version block.
    check(version == strings.get("ProductVersion"), f"PackageVersion {version}, installer {strings.get('ProductVersion')}")
    major, minor, patch = (int(x) for x in version.split("."))
    check((fixed.ProductVersionMS, fixed.ProductVersionLS) == ((major << 16) | minor, patch << 16),
          "PackageVersion differs from the installer's numeric version")
    check(locale.get("Publisher") == strings.get("CompanyName"), f"Publisher {locale.get('Publisher')}")
    check(locale.get("PackageName") == strings.get("ProductName"), f"PackageName {locale.get('PackageName')}")
    check(locale.get("Copyright") == strings.get("LegalCopyright"), f"Copyright {locale.get('Copyright')}")
    check(len(str(locale.get("License", ""))) >= 3, "no License")
    check(len(str(locale.get("ShortDescription", ""))) >= 3, "no ShortDescription")
    notes = str(locale.get("ReleaseNotesUrl", ""))
    check(notes.startswith("https://") and version in notes, f"ReleaseNotesUrl {notes!r}")
    # An NSIS image: its first header follows the signature makensis writes.
    check(inst.get("InstallerType") == "nullsoft", f"InstallerType {inst.get('InstallerType')}")
    check(b"\xef\xbe\xad\xdeNullsoftInst" in data, "the installer is not an NSIS image")
    check(inst.get("Scope") == "user", f"Scope {inst.get('Scope')}")
    check(re.search(r'requestedExecutionLevel\s+level="asInvoker"', pe_manifest),
          "a per-user installer must not ask for administrator rights")
    check(inst.get("InstallerSwitches", {}).get("Silent") == "/S", "the silent switch is not /S")
    check("silent" in inst.get("InstallModes", []), "InstallModes lacks silent")
    check(inst.get("ProductCode") == facts["uninstall_key"], f"ProductCode {inst.get('ProductCode')}: the uninstall key")
    arp = inst.get("AppsAndFeaturesEntries", [{}])[0]
    check(arp.get("DisplayVersion") == version and arp.get("ProductCode") == facts["uninstall_key"],
          f"AppsAndFeaturesEntries {arp}")
    check(str(inst.get("ReleaseDate")) == facts["release_date"], f"ReleaseDate {inst.get('ReleaseDate')}")
    codes = {c["InstallerReturnCode"]: c["ReturnResponse"] for c in inst.get("ExpectedReturnCodes", [])}
    defined = exit_codes(NSI)
    check(set(codes) == set(defined.values()), f"ExpectedReturnCodes {sorted(codes)}, the installer defines "
                                               f"{sorted(defined.values())}")
    check(codes.get(defined.get("EXIT_CLIENT_RUNNING")) == "packageInUse", "the running-client code")
    check(codes.get(defined.get("EXIT_NEWER_INSTALLED")) == "downgrade", "the downgrade code")
    check(all(r in RETURN_RESPONSES for r in codes.values()), f"ReturnResponse values {sorted(codes.values())}")
    installers = inst.get("Installers", [])
    check(len(installers) == 1, f"{len(installers)} installers")
    if installers:
        one = installers[0]
        check(one.get("Architecture") == "x64", f"Architecture {one.get('Architecture')}")
        digest = hashlib.sha256(data).hexdigest()
        check(SHA256.match(str(one.get("InstallerSha256"))) and one["InstallerSha256"].lower() == digest,
              f"InstallerSha256 {one.get('InstallerSha256')}, the installer's is {digest.upper()}")
        url = str(one.get("InstallerUrl", ""))
        check(url.startswith("https://") and url.endswith("/" + os.path.basename(installer)),
              f"InstallerUrl {url!r} does not name {os.path.basename(installer)}")
    return problems


def write_manifest(installer, out):
    result = subprocess.run([GENERATOR, FACTS, installer, out], capture_output=True, text=True)
    if result.returncode != 0:
        raise AssertionError(result.stderr)
    return result.stdout.strip()


def manifest_folder(root):
    found = [d for d, _, files in os.walk(root) if any(f.endswith(".installer.yaml") for f in files)]
    assert len(found) == 1, f"{len(found)} manifests under {root}"
    return found[0]


class Manifest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(FACTS, encoding="utf-8") as f:
            cls.facts = json.load(f)
        cls.tmp = tempfile.mkdtemp(prefix="quillory-winget-")
        if MODE == "manifest":
            cls.installer = INSTALLER
            cls.folder = write_manifest(INSTALLER, os.path.join(cls.tmp, "winget"))
        else:
            cls.installer = os.path.join(RELEASE_DIR, f"quillory-{cls.facts['version']}-setup.exe")
            cls.folder = manifest_folder(os.path.join(RELEASE_DIR, "winget"))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def test_manifest_describes_the_installer(self):
        self.assertEqual(manifest_problems(self.folder, self.installer, self.facts), [])

    def test_manifest_of_another_file_or_version_fails(self):
        # One byte of the installer changed: the hash no longer matches.
        changed = os.path.join(self.tmp, os.path.basename(self.installer))
        shutil.copy(self.installer, changed)
        with open(changed, "r+b") as f:
            f.seek(-1, os.SEEK_END)
            last = f.read(1)
            f.seek(-1, os.SEEK_END)
            f.write(bytes([last[0] ^ 1]))
        self.assertTrue(any("InstallerSha256" in p for p in manifest_problems(self.folder, changed, self.facts)))
        # A version in the manifest that the installer does not carry.
        other = os.path.join(self.tmp, "other")
        shutil.copytree(self.folder, other)
        for name in os.listdir(other):
            path = os.path.join(other, name)
            with open(path, encoding="utf-8") as f:
                text = f.read()
            with open(path, "w", encoding="utf-8") as f:
                f.write(re.sub(r"^PackageVersion: .*$", 'PackageVersion: "9.9.9"', text, flags=re.M))
        problems = manifest_problems(other, self.installer, self.facts)
        self.assertTrue(any(p.startswith("PackageVersion 9.9.9") for p in problems), problems)

    def test_release_folder_and_checksums(self):
        if MODE != "release":
            self.skipTest("only a release folder has SHA256SUMS")
        version = self.facts["version"]
        expected = {f"quillory-{version}-setup.exe", f"quillory_{version}_amd64.deb", "SHA256SUMS", "winget"}
        self.assertEqual(set(os.listdir(RELEASE_DIR)), expected)
        with open(os.path.join(RELEASE_DIR, "SHA256SUMS")) as f:
            listed = sorted(line.split()[1] for line in f if line.strip())
        self.assertEqual(listed, sorted(expected - {"SHA256SUMS", "winget"}))
        result = subprocess.run(["sha256sum", "--strict", "-c", "SHA256SUMS"], cwd=RELEASE_DIR, capture_output=True,
                                text=True)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)


if __name__ == "__main__":
    MODE = sys.argv[1]
    if MODE == "manifest":
        FACTS, INSTALLER, NSI = sys.argv[2:5]
    elif MODE == "release":
        RELEASE_DIR, FACTS, NSI = sys.argv[2:5]
    else:
        sys.exit(__doc__)
    del sys.argv[1:5]
    unittest.main()
