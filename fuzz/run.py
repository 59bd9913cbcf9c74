#!/usr/bin/python3
"""Runs one libFuzzer target for a set time and prints a one-line result.

  run.py --fuzzer BIN --name NAME --work DIR --seconds N [--fresh] [--shared DIR]
         [--domain D] [--dict FILE]

A target with a committed corpus (fuzz/corpus/NAME) starts from it. For the others the
initial corpus is made at run time in WORK/initial: every input (with its base) of the
conformance file SHARED/conformance/url/urltestdata.json, the committed tricky inputs of the
unit tests, and a few addresses of the service's own shape. The vectors are read from the
shared folder, never copied into the repository. New inputs that the fuzzer finds go to
WORK/corpus/NAME (kept between runs, or a fresh empty folder with --fresh, as the short run
of `make test` uses), and anything that breaks goes to WORK/artifacts/NAME/.
"""

import argparse
import hashlib
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)


def decode_escapes(text):
    table = {"t": "\t", "n": "\n", "r": "\r", "\\": "\\"}
    return re.sub(r"\\(u[0-9A-Fa-f]{4}|[tnr\\])",
                  lambda m: chr(int(m.group(1)[1:], 16)) if m.group(1)[0] == "u" else table[m.group(1)],
                  text)


def encode(input_text, base_text):
    """The fuzz input format (fuzz_input.hpp): "BASE\\nINPUT", or INPUT alone."""
    data = input_text.encode("utf-8", "surrogatepass")
    if base_text is not None:
        return base_text.encode("utf-8", "surrogatepass") + b"\n" + data
    return b"\n" + data if b"\n" in data else data


def initial_inputs(shared, domain):
    pairs = []
    with open(os.path.join(shared, "conformance", "url", "urltestdata.json"), encoding="utf-8") as f:
        for entry in json.load(f):
            if isinstance(entry, dict):
                pairs.append((entry["input"], entry.get("base")))
    with open(os.path.join(SOURCE, "tests", "url", "url_tricky_inputs.txt"), encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            parts = line.split("\t")
            pairs.append((decode_escapes(parts[0]), decode_escapes(parts[1]) if len(parts) > 1 else None))
    www = "www." + domain
    for text in (f"https://{www}/login", f"https://{domain}/about", f"https://{www}/search?q=a+b&page=2#top",
                 f"https://{www}:443/login", f"http://{www}/login", f"https://{www}./login"):
        pairs.append((text, None))
    for rel in ("/home", "../x?y#z", "//example.test/", f"//{domain}/", "https:help", "?next=/home"):
        pairs.append((rel, f"https://{www}/login"))
    return [encode(i, b) for i, b in pairs]


def make_initial(work, shared, domain):
    out = os.path.join(work, "initial")
    if os.path.isdir(out):
        shutil.rmtree(out)
    os.makedirs(out)
    inputs = initial_inputs(shared, domain)
    for data in inputs:
        with open(os.path.join(out, hashlib.sha1(data).hexdigest()), "wb") as f:
            f.write(data)
    return out, len(set(inputs))


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--fuzzer", required=True)
    ap.add_argument("--name", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--seconds", type=int, required=True)
    ap.add_argument("--fresh", action="store_true", help="start from the initial corpus only")
    ap.add_argument("--shared", default=os.path.join(SOURCE, "..", "shared"))
    ap.add_argument("--domain", default="quillory.app")
    ap.add_argument("--dict", default=os.path.join(HERE, "url.dict"))
    args = ap.parse_args()

    os.makedirs(args.work, exist_ok=True)
    committed = os.path.join(HERE, "corpus", args.name)
    if os.path.isdir(committed):
        # Not a URL target: its own inputs, and no URL dictionary.
        initial, count = committed, len(os.listdir(committed))
        args.dict = None
    else:
        initial, count = make_initial(args.work, args.shared, args.domain)
    if args.fresh:
        corpus = tempfile.mkdtemp(prefix=f"corpus-{args.name}-", dir=args.work)
    else:
        corpus = os.path.join(args.work, "corpus", args.name)
        os.makedirs(corpus, exist_ok=True)
    artifacts = os.path.join(args.work, "artifacts", args.name)
    os.makedirs(artifacts, exist_ok=True)
    log_path = os.path.join(args.work, f"{args.name}.log")
    cmd = [args.fuzzer, f"-max_total_time={args.seconds}"] + ([f"-dict={args.dict}"] if args.dict else []) + [
        "-max_len=4096", "-timeout=10", "-print_final_stats=1", f"-artifact_prefix={artifacts}/", corpus, initial]
    print(f"fuzz {args.name}: {args.seconds} s, {count} initial inputs, log {log_path}", flush=True)
    before = set(os.listdir(artifacts))
    started = time.monotonic()
    with open(log_path, "w", encoding="utf-8") as log:
        log.write(" ".join(cmd) + "\n")
        log.flush()
        rc = subprocess.call(cmd, stdout=log, stderr=subprocess.STDOUT)
    elapsed = time.monotonic() - started
    if args.fresh:
        shutil.rmtree(corpus, ignore_errors=True)
    with open(log_path, encoding="utf-8", errors="replace") as f:
        text = f.read()
    stats = dict(re.findall(r"^stat::(\w+):\s+(\d+)", text, re.M))
    cov = re.findall(r"cov: (\d+) ft: (\d+) corp: (\d+)", text)
    execs = int(stats.get("number_of_executed_units", 0))
    summary = (f"fuzz {args.name}: {execs} executions in {elapsed:.0f} s"
               + (f", coverage {cov[-1][0]} edges, {cov[-1][1]} features, corpus {cov[-1][2]}" if cov else ""))
    found = sorted(set(os.listdir(artifacts)) - before)
    if rc != 0 or execs == 0:
        print(summary + f": FAILED (exit {rc})")
        print("\n".join(text.splitlines()[-60:]), file=sys.stderr)
        for name in found:
            print(f"  artifact: {os.path.join(artifacts, name)}", file=sys.stderr)
        return 1
    print(summary + ": no finding")
    return 0


if __name__ == "__main__":
    sys.exit(main())
