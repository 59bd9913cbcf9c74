#!/usr/bin/python3
"""Runs the benchmarks, writes their results to OUT (Google Benchmark JSON, sizes.json) and
prints a short table together with the figures of OUT/prototype_taming.json and
OUT/startup.json when present.

  run.py --bin build/linux/bin --out build/bench [--repetitions 5] [--shared DIR]
         [--windows-exe PATH] [--packages DIR] [--skip-micro]

Times are CPU time per operation: on a machine shared with other work, wall time mostly
measures the other work. Each benchmark runs several times; the table gives the median
and the best of those passes.
"""

import argparse
import glob
import json
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
MIB = 1024 * 1024
BENCHES = ("url-parse-bench", "policy-bench", "idna-bench", "bridge-bench")


def result_of(path):
    """What a bench run under the stand-in wrote to `path`, or None when it has not run."""
    if not os.path.isfile(path):
        return None
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def run_bench(binary, out_json, repetitions):
    cmd = [binary, f"--benchmark_repetitions={repetitions}", "--benchmark_report_aggregates_only=true",
           f"--benchmark_out={out_json}", "--benchmark_out_format=json"]
    print("$ " + " ".join(cmd), flush=True)
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL)


def aggregates(path):
    """{benchmark name: {aggregate name: entry}}"""
    with open(path, encoding="utf-8") as f:
        data = json.load(f)
    out = {}
    for b in data.get("benchmarks", []):
        if b.get("run_type") == "aggregate":
            out.setdefault(b["run_name"], {})[b["aggregate_name"]] = b
    return out, data.get("context", {})


def ns(entry, key=None):
    """CPU nanoseconds per iteration, or a counter's value."""
    if key is not None:
        return entry[key]
    scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[entry.get("time_unit", "ns")]
    return entry["cpu_time"] * scale


def fmt(v, digits=1):
    return f"{v:,.{digits}f}"


def row(label, median, best, unit, target=""):
    print(f"  {label:<52} {median:>10} {best:>10}  {unit:<7} {target}")


def file_size(path):
    return os.path.getsize(path) if path and os.path.isfile(path) else None


def size_text(size, target_mib):
    if size is None:
        return "not built", ""
    verdict = "within" if size <= target_mib * MIB else "OVER"
    return f"{size:,} bytes ({size / MIB:.3f} MiB)", f"target <= {target_mib} MiB: {verdict}"


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--bin", required=True, help="folder with the benchmark programs")
    ap.add_argument("--out", required=True)
    ap.add_argument("--repetitions", type=int, default=5)
    ap.add_argument("--windows-exe", default="build/windows/bin/quillory.exe")
    ap.add_argument("--packages", default="build/packages", help="where the installer is put")
    ap.add_argument("--skip-micro", action="store_true", help="only print the table of existing results")
    args = ap.parse_args()
    os.makedirs(args.out, exist_ok=True)

    if not args.skip_micro:
        for name in BENCHES:
            run_bench(os.path.join(args.bin, name), os.path.join(args.out, name + ".json"), args.repetitions)

    installers = sorted(glob.glob(os.path.join(args.packages, "quillory-*-setup.exe")))
    sizes = {"windows_exe": {"path": args.windows_exe, "bytes": file_size(args.windows_exe)},
             "installer": {"path": installers[-1] if installers else None,
                           "bytes": file_size(installers[-1]) if installers else None}}
    with open(os.path.join(args.out, "sizes.json"), "w", encoding="utf-8") as f:
        json.dump(sizes, f, indent=2)

    print()
    print(f"  {'':<52} {'median':>10} {'best':>10}")
    url_path = os.path.join(args.out, "url-parse-bench.json")
    if os.path.isfile(url_path):
        agg, ctx = aggregates(url_path)
        first = next(iter(agg.values()), {}).get("median", {})
        print(f"URL parsing over urls-kasztp.txt ({int(first.get('urls', 0)):,} lines; "
              f"{ctx.get('num_cpus', '?')} CPUs at {ctx.get('mhz_per_cpu', '?')} MHz)")
        for name, label in (("BM_ParseFile", "url::parse"),
                            ("BM_ParseFileStateMachineOnly", "url::parse, state machine only"),
                            ("BM_ParseAndHref", "url::parse + href()")):
            a = agg.get(name)
            if not a:
                continue
            row(label, fmt(ns(a["median"], "ns_per_url")), fmt(ns(a["min"], "ns_per_url")), "ns/URL")
            # The "min" aggregate is taken field by field, so its bytes/s is the slowest pass:
            # the best throughput follows from the best time instead.
            mbps = a["median"]["bytes_per_second"] / 1e6
            row("", fmt(mbps), fmt(mbps * ns(a["median"]) / ns(a["min"])), "MB/s")

    pol_path = os.path.join(args.out, "policy-bench.json")
    if os.path.isfile(pol_path):
        agg, _ = aggregates(pol_path)
        print("Navigation policy")
        labels = {0: "service page (www)", 1: "service page (apex)", 2: "foreign host", 3: "plain http"}
        for case, label in labels.items():
            a = agg.get(f"BM_PolicyOnRecord/case:{case}")
            if a:
                row(f"decision on a parsed record: {label}", fmt(ns(a["median"]), 2), fmt(ns(a["min"]), 2), "ns",
                    f"target <= 5 ns; allocations per decision: {a['mean']['allocs_per_decision']:g}")
        a = agg.get("BM_PolicyOnMix")
        if a:
            row("decision over the address mix", fmt(ns(a["median"], "ns_per_decision"), 2),
                fmt(ns(a["min"], "ns_per_decision"), 2), "ns",
                f"allocations per decision: {a['mean']['allocs_per_decision']:g}")
        a = agg.get("BM_ParseAndDecide")
        if a:
            row("parse + decide, address mix", fmt(ns(a["median"], "ns_per_url")),
                fmt(ns(a["min"], "ns_per_url")), "ns/URL",
                f"allocations per URL: {a['mean']['allocs_per_decision']:.2f}")

    idna_path = os.path.join(args.out, "idna-bench.json")
    if os.path.isfile(idna_path):
        agg, _ = aggregates(idna_path)
        print("IDNA domain to ASCII")
        for name, label in (("BM_DataSetHosts", "hosts of the URL data set"),
                            ("BM_InternationalHosts", "internationalised names")):
            a = agg.get(name)
            if a:
                row(label + " (whole set)", fmt(ns(a["median"]) / 1e3), fmt(ns(a.get("min", a["median"])) / 1e3), "us")

    bridge_path = os.path.join(args.out, "bridge-bench.json")
    if os.path.isfile(bridge_path):
        agg, _ = aggregates(bridge_path)
        print("Page bridge, one refused call handled whole")
        for name, label in (("BM_HttpJsonCall", "HTTP transport, JSON payload"),
                            ("BM_HttpBytesCall", "HTTP transport, raw bytes"),
                            ("BM_MessageCall", "message transport, JSON payload")):
            for run_name, a in agg.items():
                if run_name.split("/")[0] != name:
                    continue
                size = int(a["median"]["payload_bytes"])
                mbps = a["median"]["bytes_per_second"] / 1e6
                row(f"{label}, {size:,} B", fmt(ns(a["median"]) / 1e3, 2), fmt(ns(a["min"]) / 1e3, 2), "us",
                    f"{mbps:,.0f} MB/s")
        a = agg.get("BM_HttpForeignOrigin")
        if a:
            row("HTTP transport, foreign origin refused", fmt(ns(a["median"]) / 1e3, 2),
                fmt(ns(a["min"]) / 1e3, 2), "us")

    print("Sizes")
    for key, label, target in (("windows_exe", "Windows exe", 1), ("installer", "Windows installer", 1.5)):
        text, verdict = size_text(sizes[key]["bytes"], target)
        print(f"  {label:<52} {text}  {verdict}")

    idle_path = os.path.join(args.out, "idle.json")
    print("Idle (Linux, Xvfb, sign-in page shown, all processes; share of one core)")
    idle = result_of(idle_path)
    if not idle or "skipped" in idle:
        print("  not measured" + (f": {idle['skipped']}" if idle else " (bench/idle.py)"))
    else:
        m = idle["median_percent_of_one_core"]
        verdict = "within" if m["client"] <= idle["target_percent_of_one_core"] else "OVER"
        print(f"  {'client over ' + format(idle['seconds'], '.0f') + ' s':<52} {m['client']:>10.4f} %  "
              f"target <= {idle['target_percent_of_one_core']} %: {verdict}")
        print(f"  {'the same client without its page ping':<52} {m['no_ping']:>10.4f} %")

    taming_path = os.path.join(args.out, "prototype_taming.json")
    taming = result_of(taming_path)
    if taming is not None:
        import prototype_taming  # beside this file
        prototype_taming.table("Chromium", taming.get("chromium", {"skipped": "not in the file"}))
        prototype_taming.table("WebKitGTK", taming.get("webkitgtk", {"skipped": "not in the file"}))

    startup_path = os.path.join(args.out, "startup.json")
    print("Start-up (Linux, Xvfb, stand-in service; client against a plain WebKitGTK program)")
    s = result_of(startup_path)
    if not s or "skipped" in s:
        print("  not measured" + (f": {s['skipped']}" if s else " (bench/startup.py)"))
        return 0
    c, fl = s["client"]["median"], s["floor"]["median"]
    print(f"  medians of {s['runs']} runs each{'':<23} {'client':>10} {'floor':>10}  {'client/floor':>12}")
    for key, label, target in (("login_request_ms", "start -> GET /login", ""),
                               ("window_mapped_ms", "start -> window mapped", ""),
                               ("load_finished_ms", "start -> page loaded", "target <= 1.05")):
        print(f"  {label:<52} {fmt(c[key]):>10} {fmt(fl[key]):>10}  {c[key] / fl[key]:>12.3f}  ms  {target}")
    print(f"  {'':<52} {'client':>10} {'floor':>10}  {'difference':>12}")
    for key, label, target in (("rss_kib", "process tree RSS once loaded", ""),
                               ("pss_kib", "process tree PSS once loaded", "target <= floor + 3 MB")):
        mb = 1024 / 1e6  # KiB to MB, the unit of the target
        diff = (c[key] - fl[key]) * mb
        print(f"  {label:<52} {fmt(c[key] * mb):>10} {fmt(fl[key] * mb):>10}  {diff:>+12.1f}  MB  {target}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
