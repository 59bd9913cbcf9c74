#!/usr/bin/python3
"""What the frozen prototype's accessors cost in the page: bench/prototype_taming/taming.html
(measure.js: a million reads of toString and valueOf on objects that inherit them, and a million
objects given their own toString and valueOf by assignment) in each engine, with and without
the taming.

  prototype_taming.py --client BIN --floor BIN [--out FILE] [--domain D]

Chromium (headless, Debian's): freeze_prototype.js added before the page as the Windows program
adds its scripts ("host"), and the page's own setups: none, a plain freeze, the host's script
run by the page. WebKitGTK: the Linux client (its own scripts: "host") and, in the same engine,
the plain WebKitGTK floor program (bench/webkit_floor.cpp) with the page's setups; against the
stand-in service under Xvfb, which needs root like the start-up harness. Whatever cannot run is
recorded as skipped with the reason.
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
from urllib.parse import parse_qs, urlsplit

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
PAGES = os.path.join(HERE, "prototype_taming")
SETUPS = ("host", "none", "plain", "tamed")

sys.path.insert(0, HERE)
import startup  # noqa: E402  (its process helpers)


def chromium(out):
    if not os.access("/usr/bin/chromium", os.X_OK):
        return {"skipped": "/usr/bin/chromium is missing"}
    subprocess.run([os.path.join(SOURCE, "tests", "shell", "page", "ensure-deps")], check=True)
    subprocess.run(["node", os.path.join(PAGES, "chromium.mjs"), out], check=True)
    with open(out, encoding="utf-8") as f:
        return json.load(f)


# --- WebKitGTK, inside the stand-in's namespace ------------------------------------------

def prepare_state(state, domain):
    www = "www." + domain
    pages = os.path.join(state, "pages", www)
    os.makedirs(pages, exist_ok=True)
    for name, folder in (("taming.html", PAGES), ("measure.js", PAGES),
                         ("freeze_prototype.js", os.path.join(SOURCE, "shell", "page"))):
        shutil.copy(os.path.join(folder, name), os.path.join(pages, name))
    startup.write_json(os.path.join(state, "routes.json"),
                       {"redirects": {f"{www}/login": f"https://{www}/taming.html?setup=host"}})


def reported(log_path, name):
    with open(log_path, encoding="utf-8") as f:
        for line in f:
            if not line.endswith("\n"):
                break
            entry = json.loads(line)
            if entry["path"] == "/report":
                query = parse_qs(urlsplit(entry["target"]).query)
                if query["name"][0] == name:
                    return json.loads(query["value"][0])
    return None


def one_run(setup, cmd, args, scratch):
    folder = tempfile.mkdtemp(prefix=f"{setup}-", dir=scratch)
    env = startup.env_with_own_folders(folder)
    with open(os.path.join(folder, "output.log"), "w", encoding="utf-8") as out:
        proc = subprocess.Popen(cmd, env=env, stdout=out, stderr=subprocess.STDOUT)
    try:
        deadline = time.monotonic() + args.timeout
        while time.monotonic() < deadline:
            result = reported(os.path.join(args.state, "requests.jsonl"), "taming-" + setup)
            if result is not None:
                return result
            if proc.poll() is not None:
                raise SystemExit(f"{cmd[0]} ended early with exit code {proc.returncode}; see {folder}/output.log")
            time.sleep(0.2)
        raise SystemExit(f"{setup}: no result within {args.timeout} s; see {folder}/output.log")
    finally:
        startup.stop(proc)


def inner(args):
    url = f"https://www.{args.domain}/taming.html?setup="
    scratch = tempfile.mkdtemp(prefix="taming-", dir=args.state)
    results = {}
    for setup in SETUPS:
        cmd = [args.client] if setup == "host" else [args.floor, url + setup, "1180", "820"]
        results[setup] = one_run(setup, cmd, args, scratch)
        results[setup]["program"] = os.path.basename(cmd[0])
    startup.write_json(args.out, results)
    shutil.rmtree(scratch, ignore_errors=True)
    return 0


def webkitgtk(args, out):
    why = startup.why_not_measurable((args.client, args.floor))
    if why:
        return {"skipped": why}
    cmd = startup.under_the_service(__file__, args.state, args.domain,
                                    ["--client", os.path.abspath(args.client), "--floor",
                                     os.path.abspath(args.floor), "--out", out, "--timeout", str(args.timeout)],
                                    prepare=prepare_state)
    subprocess.run(cmd, check=True)
    with open(out, encoding="utf-8") as f:
        return json.load(f)


def table(name, results):
    print(f"Prototype taming in {name}")
    if "skipped" in results:
        print(f"  not measured: {results['skipped']}")
        return
    print(f"  {'setup':<44} {'read median':>12} {'best':>8} {'assign median':>14} {'best':>8}  ns")
    labels = {"host": "the host's scripts", "none": "unfrozen (page)", "plain": "plain freeze (page)",
              "tamed": "the host's script run by the page"}
    for setup, r in results.items():
        if "error" in r:
            print(f"  {labels.get(setup, setup):<44} error: {r['error']}")
            continue
        a = r["assignments_ns"]
        assign = (f"{a['median']:>14.1f} {a['best']:>8.1f}" if a else f"{'refused':>14} {'':>8}")
        print(f"  {labels.get(setup, setup) + ' [' + r['prototype'] + ']':<44} {r['reads_ns']['median']:>12.2f} "
              f"{r['reads_ns']['best']:>8.2f} {assign}")


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--client", required=True)
    ap.add_argument("--floor", required=True)
    startup.service_arguments(ap, "prototype_taming", timeout=120.0)
    args = ap.parse_args()
    if args.inner:
        return inner(args)
    out = os.path.abspath(args.out)
    os.makedirs(os.path.dirname(out), exist_ok=True)
    results = {"chromium": chromium(out + ".chromium"), "webkitgtk": webkitgtk(args, out + ".webkitgtk")}
    startup.write_json(out, results)
    table("Chromium", results["chromium"])
    table("WebKitGTK", results["webkitgtk"])
    return 0


if __name__ == "__main__":
    sys.exit(main())
