#!/usr/bin/python3
"""Start-up harness: the client against a floor of plain WebKitGTK, on a virtual display,
against the stand-in service, in the same run and the same way.

  startup.py --client BIN --floor BIN --watch BIN [--runs 7] [--out FILE] [--domain D]
             [--settle SECONDS]

For each program and run, from the moment the process is started:
  login_request_ms   the stand-in receives GET /login
  window_mapped_ms   its top-level window is mapped (x-map-watch)
  load_finished_ms   the page's load event has fired: the stand-in serves the sign-in page
                     (behind a redirect from /login, so that it can be served as HTML from
                     the state folder) with a script that requests /load-end on `load`
and, SETTLE (4) seconds after the load, the memory of the process and its descendants (the
engine's network and web processes): the sum of Rss and Pss from /proc/PID/smaps_rollup.
The engine's web process keeps growing for a few seconds after the load event (one second
after it, the same program's web process differed by up to 36 MB between runs); by four
seconds it has settled. Every run gets empty data, cache and configuration folders. The
programs alternate, one warm-up run of each is discarded, and the medians go to the JSON
file.

The measurement needs root (the stand-in's namespace and port 443), Xvfb and the client.
Without them the JSON file records why nothing was measured.
"""

import argparse
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
HARNESS = os.path.join(SOURCE, "tests", "harness")
METRICS = ("login_request_ms", "window_mapped_ms", "load_finished_ms", "rss_kib", "pss_kib")

LOAD_MARK = """<script>
addEventListener("load", () => { fetch("/load-end", { cache: "no-store" }); });
</script>
"""


def env_with_own_folders(folder):
    """This process's environment with the user's data, cache and config folders made new
    under `folder`, so that a run starts as a new user's first run."""
    env = dict(os.environ)
    for var, sub in (("XDG_DATA_HOME", "data"), ("XDG_CACHE_HOME", "cache"), ("XDG_CONFIG_HOME", "config")):
        env[var] = os.path.join(folder, sub)
        os.makedirs(env[var])
    return env


def why_not_measurable(programs):
    """Why a run under the stand-in cannot be measured on this machine, or None."""
    missing = [p for p in programs if not os.access(p, os.X_OK)]
    if missing:
        return "not built: " + ", ".join(missing)
    if os.geteuid() != 0:
        return "needs root (the stand-in's namespace and port 443)"
    if shutil.which("Xvfb") is None:
        return "Xvfb is not installed"
    return None


def under_the_service(script, state, domain, inner_args, prepare=None):
    """The command that runs `script --inner` under Xvfb and the stand-in on a new state folder
    (`state`, emptied and made ready by `prepare`, this harness's prepare_state unless given);
    `inner_args` go to the script."""
    state = os.path.abspath(state)
    shutil.rmtree(state, ignore_errors=True)
    os.makedirs(state)
    (prepare or prepare_state)(state, domain)
    return [os.path.join(HARNESS, "with-xvfb"), os.path.join(HARNESS, "service-run"), "--state", state,
            "--domain", domain, "--", sys.executable, os.path.abspath(script), "--inner", "--state", state,
            "--domain", domain] + inner_args


def service_arguments(ap, name, timeout=60.0):
    """The options every bench run under the stand-in takes: where its result and its state go,
    the service's domain, how long a page may take to load, and the inner run's flag."""
    ap.add_argument("--out", default=f"build/bench/{name}.json")
    ap.add_argument("--state", default=f"build/bench/{name.replace('_', '-')}-state")
    ap.add_argument("--domain", default="quillory.app")
    ap.add_argument("--timeout", type=float, default=timeout)
    ap.add_argument("--inner", action="store_true", help=argparse.SUPPRESS)


def write_json(path, data):
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        json.dump(data, f, indent=2)
        f.write("\n")


def prepare_state(state, domain):
    """The stand-in's pages: the built-in sign-in page plus the load mark, at /login.html."""
    sys.path.insert(0, HARNESS)
    import standin  # the page the service would send, so both programs load the real one

    www = "www." + domain
    page = standin.LOGIN_PAGE.format(www=www, apex=domain).replace("</body>", LOAD_MARK + "</body>")
    pages = os.path.join(state, "pages", www)
    os.makedirs(pages, exist_ok=True)
    with open(os.path.join(pages, "login.html"), "w", encoding="utf-8") as f:
        f.write(page)
    write_json(os.path.join(state, "routes.json"), {"redirects": {f"{www}/login": f"https://{www}/login.html"}})


# --- inside the namespace -------------------------------------------------------------

def descendants(root):
    """The process and every process below it."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", encoding="utf-8") as f:
                stat = f.read()
        except OSError:
            continue
        # The command name is in parentheses and may hold spaces; the parent follows it.
        ppid = int(stat[stat.rindex(")") + 2:].split()[1])
        children.setdefault(ppid, []).append(int(entry))
    out, todo = [], [root]
    while todo:
        pid = todo.pop()
        out.append(pid)
        todo.extend(children.get(pid, []))
    return out


def memory(root):
    total = {"rss_kib": 0, "pss_kib": 0}
    processes = []
    for pid in descendants(root):
        try:
            with open(f"/proc/{pid}/comm", encoding="utf-8") as f:
                comm = f.read().strip()
            with open(f"/proc/{pid}/smaps_rollup", encoding="utf-8") as f:
                # The first line names the address range; the fields follow as "Name: value kB".
                fields = dict(line.split(":", 1) for line in f if line.split()[0].endswith(":"))
        except OSError:
            continue
        rss = int(fields["Rss"].split()[0])
        pss = int(fields["Pss"].split()[0])
        total["rss_kib"] += rss
        total["pss_kib"] += pss
        processes.append({"pid": pid, "name": comm, "rss_kib": rss, "pss_kib": pss})
    return total, processes


class Lines:
    """Collects a stream's lines in a thread, so that the run loop never blocks on it."""

    def __init__(self, stream):
        self.lines = []
        self.thread = threading.Thread(target=self._read, args=(stream,), daemon=True)
        self.thread.start()

    def _read(self, stream):
        for line in stream:
            self.lines.append(line.rstrip("\n"))


def new_requests(log_path, offset):
    with open(log_path, "rb") as f:
        f.seek(offset)
        data = f.read()
    end = data.rfind(b"\n") + 1  # only whole lines
    entries = [json.loads(line) for line in data[:end].splitlines() if line.strip()]
    return entries, offset + end


def stop(proc):
    tree = descendants(proc.pid)
    if proc.poll() is None:
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
    # The engine's processes end with their parent; make sure none outlives the run.
    deadline = time.monotonic() + 5
    for pid in tree[1:]:
        while os.path.exists(f"/proc/{pid}") and time.monotonic() < deadline:
            time.sleep(0.05)
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass


def one_run(kind, cmd, args, scratch):
    folder = tempfile.mkdtemp(prefix=f"{kind}-", dir=scratch)
    env = env_with_own_folders(folder)
    log_path = os.path.join(args.state, "requests.jsonl")
    offset = os.path.getsize(log_path)

    watcher = subprocess.Popen([args.watch], stdout=subprocess.PIPE, text=True)
    if watcher.stdout.readline().strip() != "ready":
        raise SystemExit("x-map-watch did not start")
    mapped = Lines(watcher.stdout)

    with open(os.path.join(folder, "output.log"), "w", encoding="utf-8") as out:
        start = time.time()
        proc = subprocess.Popen(cmd, env=env, stdout=out, stderr=subprocess.STDOUT)
    result = {"program": kind}
    try:
        login = load = None
        deadline = time.monotonic() + args.timeout
        while time.monotonic() < deadline and (load is None or not mapped.lines):
            entries, offset = new_requests(log_path, offset)
            for e in entries:
                if e["method"] == "GET" and e["path"] == "/login" and login is None:
                    login = e["time"]
                if e["path"] == "/load-end" and load is None:
                    load = e["time"]
            if proc.poll() is not None:
                raise SystemExit(f"{kind} ended early with exit code {proc.returncode}; see {folder}/output.log")
            time.sleep(0.01)
        if load is None or login is None or not mapped.lines:
            raise SystemExit(f"{kind}: no load, sign-in request or window within {args.timeout} s")
        result["login_request_ms"] = (login - start) * 1e3
        result["window_mapped_ms"] = (float(mapped.lines[0].split()[0]) - start) * 1e3
        result["load_finished_ms"] = (load - start) * 1e3
        time.sleep(args.settle)
        total, processes = memory(proc.pid)
        result.update(total)
        result["processes"] = processes
    finally:
        stop(proc)
        watcher.terminate()
        watcher.wait()
    shutil.rmtree(folder, ignore_errors=True)
    return result


def summary(samples):
    return {m: statistics.median(s[m] for s in samples) for m in METRICS}


def inner(args):
    url = f"https://www.{args.domain}/login"
    programs = {"client": [args.client], "floor": [args.floor, url, "1180", "820"]}
    scratch = tempfile.mkdtemp(prefix="startup-", dir=args.state)
    samples = {"client": [], "floor": []}
    for kind in programs:  # warm-up: the first start pays for cold file caches
        one_run(kind, programs[kind], args, scratch)
    for i in range(args.runs):
        order = ("client", "floor") if i % 2 == 0 else ("floor", "client")
        for kind in order:
            r = one_run(kind, programs[kind], args, scratch)
            samples[kind].append(r)
            print(f"  run {i + 1} {kind:<6} GET /login {r['login_request_ms']:7.1f} ms, mapped "
                  f"{r['window_mapped_ms']:7.1f} ms, loaded {r['load_finished_ms']:7.1f} ms, "
                  f"RSS {r['rss_kib'] / 1024:6.1f} MiB, PSS {r['pss_kib'] / 1024:6.1f} MiB", flush=True)
    client, floor = summary(samples["client"]), summary(samples["floor"])
    result = {
        "url": url,
        "runs": args.runs,
        "settle_s": args.settle,
        "client": {"command": programs["client"], "median": client, "samples": samples["client"]},
        "floor": {"command": programs["floor"], "median": floor, "samples": samples["floor"]},
        "ratio": {m: client[m] / floor[m] for m in METRICS[:3]},
        "memory_over_floor_kib": {m: client[m] - floor[m] for m in METRICS[3:]},
    }
    write_json(args.out, result)
    shutil.rmtree(scratch, ignore_errors=True)
    return 0


# --- outside ---------------------------------------------------------------------------

def outer(args):
    why = why_not_measurable((args.client, args.floor, args.watch))
    if why:
        print(f"startup: not measured: {why}")
        write_json(args.out, {"skipped": why})
        return 0
    cmd = under_the_service(__file__, args.state, args.domain,
                            ["--client", os.path.abspath(args.client), "--floor", os.path.abspath(args.floor),
                             "--watch", os.path.abspath(args.watch), "--runs", str(args.runs), "--out",
                             os.path.abspath(args.out), "--settle", str(args.settle), "--timeout",
                             str(args.timeout)])
    print(f"startup: {args.runs} runs of the client and of the floor (+1 warm-up each)", flush=True)
    return subprocess.call(cmd)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--client", required=True)
    ap.add_argument("--floor", required=True)
    ap.add_argument("--watch", required=True)
    ap.add_argument("--runs", type=int, default=7)
    ap.add_argument("--settle", type=float, default=4.0)
    service_arguments(ap, "startup")
    args = ap.parse_args()
    return inner(args) if args.inner else outer(args)


if __name__ == "__main__":
    sys.exit(main())
