#!/usr/bin/python3
"""Idle cost: the CPU time the client spends, all its processes together (the UI process and
the engine's network and web processes), while it shows the sign-in page and nobody uses it;
and the same for a build of the client without its page ping, in the same run and the same way.

  idle.py --client BIN --no-ping BIN [--seconds 600] [--runs 1] [--out FILE] [--domain D]
          [--settle SECONDS]

For each program and run: the program is started against the stand-in service on a virtual
display, the sign-in page loads, SETTLE (10) seconds pass for the engine's start-up work to
end, and then, over SECONDS, the user and system time of the process and its descendants is
read from /proc/PID/stat at the start and at the end (a process that appears meanwhile counts
whole; one that ends meanwhile is not counted, and the kernel's clock ticks, usually 10 ms,
bound the resolution). The figure is that time as a share of one core over the interval. The programs
alternate; the JSON file gets every sample and the medians. The idle target is at most
0.2 % of one core over ten minutes.

Like startup.py, it needs root (the stand-in's namespace and port 443), Xvfb and the programs;
without them the JSON file records why nothing was measured.
"""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import startup  # noqa: E402  (the sign-in page, the process tree and stopping it)

TICKS = os.sysconf("SC_CLK_TCK")
TARGET_PERCENT = 0.2


def cpu_ticks(root):
    """{pid: (name, user + system ticks)} for the process and its descendants."""
    out = {}
    for pid in startup.descendants(root):
        try:
            with open(f"/proc/{pid}/stat", encoding="utf-8") as f:
                stat = f.read()
        except OSError:
            continue
        name = stat[stat.index("(") + 1:stat.rindex(")")]
        fields = stat[stat.rindex(")") + 2:].split()
        out[pid] = (name, int(fields[11]) + int(fields[12]))  # utime, stime
    return out


def one_run(kind, cmd, args, scratch):
    folder = tempfile.mkdtemp(prefix=f"{kind}-", dir=scratch)
    env = startup.env_with_own_folders(folder)
    log_path = os.path.join(args.state, "requests.jsonl")
    offset = os.path.getsize(log_path)
    with open(os.path.join(folder, "output.log"), "w", encoding="utf-8") as out:
        proc = subprocess.Popen(cmd, env=env, stdout=out, stderr=subprocess.STDOUT)
    try:
        loaded = False
        deadline = time.monotonic() + args.timeout
        while time.monotonic() < deadline and not loaded:
            entries, offset = startup.new_requests(log_path, offset)
            loaded = any(e["path"] == "/load-end" for e in entries)
            if proc.poll() is not None:
                raise SystemExit(f"{kind} ended early with exit code {proc.returncode}; see {folder}/output.log")
            time.sleep(0.05)
        if not loaded:
            raise SystemExit(f"{kind}: the sign-in page did not load within {args.timeout} s")
        time.sleep(args.settle)
        before = cpu_ticks(proc.pid)
        started = time.monotonic()
        time.sleep(args.seconds)
        after = cpu_ticks(proc.pid)
        elapsed = time.monotonic() - started
        if proc.poll() is not None:
            raise SystemExit(f"{kind} ended during the interval; see {folder}/output.log")
    finally:
        startup.stop(proc)
    shutil.rmtree(folder, ignore_errors=True)
    processes = []
    for pid, (name, ticks) in sorted(after.items()):
        spent = ticks - before.get(pid, (name, 0))[1]
        processes.append({"pid": pid, "name": name, "cpu_s": spent / TICKS})
    total = sum(p["cpu_s"] for p in processes)
    return {"program": kind, "seconds": elapsed, "cpu_s": total, "percent_of_one_core": 100 * total / elapsed,
            "processes": processes}


def inner(args):
    programs = {"client": [args.client], "no_ping": [args.no_ping]}
    scratch = tempfile.mkdtemp(prefix="idle-", dir=args.state)
    samples = {"client": [], "no_ping": []}
    for i in range(args.runs):
        order = ("client", "no_ping") if i % 2 == 0 else ("no_ping", "client")
        for kind in order:
            r = one_run(kind, programs[kind], args, scratch)
            samples[kind].append(r)
            per = ", ".join(f"{p['name']} {p['cpu_s']:.2f} s" for p in r["processes"])
            print(f"  run {i + 1} {kind:<8} {r['cpu_s']:.2f} s CPU over {r['seconds']:.0f} s: "
                  f"{r['percent_of_one_core']:.4f} % of one core ({per})", flush=True)
    medians = {k: statistics.median(s["percent_of_one_core"] for s in v) for k, v in samples.items()}
    result = {
        "seconds": args.seconds,
        "settle_s": args.settle,
        "runs": args.runs,
        "target_percent_of_one_core": TARGET_PERCENT,
        "median_percent_of_one_core": medians,
        "ping_cost_percent_of_one_core": medians["client"] - medians["no_ping"],
        "samples": samples,
    }
    startup.write_json(args.out, result)
    shutil.rmtree(scratch, ignore_errors=True)
    verdict = "within" if medians["client"] <= TARGET_PERCENT else "OVER"
    print(f"idle: client {medians['client']:.4f} %, without the ping {medians['no_ping']:.4f} % of one core "
          f"(target <= {TARGET_PERCENT} %: {verdict})")
    return 0


def outer(args):
    why = startup.why_not_measurable((args.client, args.no_ping))
    if why:
        print(f"idle: not measured: {why}")
        startup.write_json(args.out, {"skipped": why})
        return 0
    cmd = startup.under_the_service(__file__, args.state, args.domain,
                                    ["--client", os.path.abspath(args.client), "--no-ping",
                                     os.path.abspath(args.no_ping), "--seconds", str(args.seconds), "--runs",
                                     str(args.runs), "--out", os.path.abspath(args.out), "--settle",
                                     str(args.settle), "--timeout", str(args.timeout)])
    print(f"idle: {args.runs} run(s) of {args.seconds:.0f} s each, with and without the page ping", flush=True)
    return subprocess.call(cmd)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--client", required=True)
    ap.add_argument("--no-ping", required=True, help="the client built without its page ping")
    ap.add_argument("--seconds", type=float, default=600.0)
    ap.add_argument("--runs", type=int, default=1)
    ap.add_argument("--settle", type=float, default=10.0)
    startup.service_arguments(ap, "idle")
    args = ap.parse_args()
    return inner(args) if args.inner else outer(args)


if __name__ == "__main__":
    sys.exit(main())
