#!/usr/bin/python3
"""The hosted-runner workflow (.github/workflows/windows-field-test.yml) cannot run here: this
checks its syntax and that every name in it is what the build makes and the field test takes.
Each fault it is for, put into a copy of the workflow, must be reported.

usage: workflow_check.py SOURCE_DIR BINARY_DIR QUILLORY_EXE FIELDTEST_EXE
"""
import json
import os
import re
import sys
import unittest

import yaml

WORKFLOW = os.path.join(".github", "workflows", "windows-field-test.yml")


def steps_using(job, action):
    return [s for s in job.get("steps", []) if str(s.get("uses", "")).split("@")[0] == action]


def problems(text, source, binary, executables):
    """Everything wrong with the workflow text, as sentences; empty when it is sound."""
    try:
        data = yaml.safe_load(text)
    except yaml.YAMLError as e:
        return [f"not YAML: {e}"]
    if not isinstance(data, dict):
        return ["not a mapping of workflow keys"]
    found = []
    # YAML 1.1 reads the key `on` as true.
    if not (data.get("on") or data.get(True)):
        found.append("no `on:` triggers")
    jobs = data.get("jobs") or {}
    linux = {k: j for k, j in jobs.items() if str(j.get("runs-on", "")).startswith("ubuntu")}
    windows = {k: j for k, j in jobs.items() if j.get("runs-on") == "windows-latest"}
    if len(linux) != 1 or len(windows) != 1:
        return found + [f"expected one ubuntu job and one windows-latest job, found {sorted(jobs)}"]
    (build_id, build), (_, run) = next(iter(linux.items())), next(iter(windows.items()))
    for job in jobs.values():
        for step in job.get("steps", []):
            if "uses" in step and not re.fullmatch(r"[\w-]+/[\w-]+@v\d+", str(step["uses"])):
                found.append(f"action not pinned to a major version: {step['uses']}")

    # The Linux job: make windows, then both programs uploaded from where the build puts them.
    if not any(re.search(r"(^|\s)make windows\b", str(s.get("run", ""))) for s in build.get("steps", [])):
        found.append("the Linux job does not run `make windows`")
    with open(os.path.join(source, "Makefile"), encoding="utf-8") as f:
        if not re.search(r"^windows:", f.read(), re.M):
            found.append("the Makefile has no `windows` target")
    with open(os.path.join(source, "CMakePresets.json"), encoding="utf-8") as f:
        presets = {p["name"]: p for p in json.load(f)["configurePresets"]}
    binary_dir = presets["windows"].get("binaryDir") or presets[presets["windows"]["inherits"]]["binaryDir"]
    binary_dir = binary_dir.replace("${sourceDir}/", "").replace("${presetName}", "windows")
    expected = sorted(binary_dir + "/" + os.path.relpath(e, binary).replace(os.sep, "/") for e in executables)
    uploads = steps_using(build, "actions/upload-artifact")
    if len(uploads) != 1:
        return found + ["the Linux job must upload one artifact"]
    upload = uploads[0].get("with", {})
    paths = sorted(p.strip() for p in str(upload.get("path", "")).splitlines() if p.strip())
    if paths != expected:
        found.append(f"the Linux job uploads {paths}, the build makes {expected}")
    if upload.get("if-no-files-found") != "error":
        found.append("a missing program must fail the upload (if-no-files-found: error)")

    # The Windows job: after the build, the same artifact, the field test from where it lands.
    needs = run.get("needs")
    if build_id not in ([needs] if isinstance(needs, str) else needs or []):
        found.append(f"the Windows job does not wait for {build_id}")
    downloads = steps_using(run, "actions/download-artifact")
    if len(downloads) != 1 or downloads[0].get("with", {}).get("name") != upload.get("name"):
        found.append(f"the Windows job does not download the artifact {upload.get('name')!r}")
        return found
    folder = downloads[0]["with"].get("path", ".")
    commands = [str(s.get("run", "")) for s in run.get("steps", []) if "quillory-fieldtest.exe" in str(s.get("run", ""))]
    if len(commands) != 1:
        return found + ["the Windows job does not run quillory-fieldtest.exe"]
    command = commands[0]
    if not re.search(r"(^|[\s'\"])" + re.escape(folder) + r"[\\/]quillory-fieldtest\.exe", command):
        found.append(f"the field test is not run from {folder}, where the artifact lands")
    with open(os.path.join(source, "fieldtest", "main.cpp"), encoding="utf-8") as f:
        usage = re.search(r"kUsage =(.*?);", f.read(), re.S).group(1)
    accepted = set(re.findall(r"--[a-z-]+", usage))
    given = set(re.findall(r"'(--[a-z-]+)'|\s(--[a-z-]+)", command))
    given = {a or b for a, b in given}
    for option in sorted(given - accepted):
        found.append(f"the field test takes no option {option}")
    if "--no-message-box" not in given:
        found.append("without --no-message-box the field test could wait for a person")
    report = re.search(r"--report'?,?\s+\"?[^\"\s]*?([\w.-]+\.json)", command)
    kept = [s for s in steps_using(run, "actions/upload-artifact") if str(s.get("if", "")).startswith("always()")]
    if not report:
        found.append("the field test is given no --report path")
    elif not any(os.path.basename(str(s.get("with", {}).get("path", ""))) == report.group(1) for s in kept):
        found.append(f"the report {report.group(1)} is not kept whatever the outcome (upload with if: always())")

    # Not for users: the installer leaves the field test out.
    with open(os.path.join(source, "packaging", "windows", "quillory.nsi"), encoding="utf-8") as f:
        if "fieldtest" in f.read():
            found.append("the installer names the field test")
    return found


class Workflow(unittest.TestCase):
    def setUp(self):
        with open(os.path.join(SOURCE, WORKFLOW), encoding="utf-8") as f:
            self.text = f.read()

    def check(self, text):
        return problems(text, SOURCE, BINARY, EXECUTABLES)

    def test_the_workflow_is_sound(self):
        self.assertEqual(self.check(self.text), [])

    def test_each_fault_is_reported(self):
        table = [
            ("not YAML", lambda t: t.replace("jobs:", "jobs: [", 1), "not YAML"),
            ("no make windows", lambda t: t.replace("make windows JOBS=4", "make build"), "make windows"),
            ("a program's path", lambda t: t.replace("bin/quillory-fieldtest.exe", "bin/fieldtest.exe"), "uploads"),
            ("a program left out", lambda t: t.replace("            build/windows/bin/quillory.exe\n", ""), "uploads"),
            ("another artifact", lambda t: t.replace("name: quillory-windows\n          path: quillory",
                                                     "name: windows\n          path: quillory"), "download"),
            ("run from elsewhere", lambda t: t.replace("quillory\\quillory-fieldtest.exe", "bin\\quillory-fieldtest.exe"),
             "where the artifact lands"),
            ("an option it lacks", lambda t: t.replace("'--no-message-box'", "'--no-message-box', '--quiet'"),
             "no option --quiet"),
            ("may wait for a person", lambda t: t.replace(", '--no-message-box'", ""), "--no-message-box"),
            ("report lost on failure", lambda t: t.replace("        if: always()\n", ""), "is not kept"),
            ("no wait for the build", lambda t: t.replace("    needs: cross-build\n", ""), "does not wait"),
            ("unpinned action", lambda t: t.replace("actions/checkout@v4", "actions/checkout@main"), "not pinned"),
            ("no Windows runner", lambda t: t.replace("runs-on: windows-latest", "runs-on: ubuntu-22.04"),
             "one windows-latest job"),
        ]
        for name, damage, words in table:
            with self.subTest(name):
                damaged = damage(self.text)
                self.assertNotEqual(damaged, self.text, "the damage did not apply")
                found = self.check(damaged)
                self.assertTrue(any(words in p for p in found), found)


if __name__ == "__main__":
    SOURCE, BINARY = sys.argv[1:3]
    EXECUTABLES = sys.argv[3:5]
    del sys.argv[1:5]
    unittest.main()
