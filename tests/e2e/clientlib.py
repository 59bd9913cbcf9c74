"""Helpers for the end-to-end tests: run a client binary on the test display and look at
its windows the way a user (or a window manager) would."""
import json
import os
import re
import subprocess
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
XCLOSE = os.path.join(HERE, "xclose.py")


def write(path, text):
    """Writes a page (or the stand-in's routes) into the stand-in's state folder."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def requests(state):
    """Every request the stand-in has logged so far, in order. A last line without its newline
    is still being written: it is read the next time."""
    with open(os.path.join(state, "requests.jsonl"), encoding="utf-8") as f:
        return [json.loads(line) for line in f if line.endswith("\n") and line.strip()]


def failed_check_line(source, condition, message):
    """A pattern for the line a failed CHECK in tests/e2e/faults/SOURCE writes: its place (the folder
    before tests/ depends on how it was compiled), its condition and its message."""
    with open(os.path.join(HERE, "faults", source), encoding="utf-8") as f:
        number = next(i for i, text in enumerate(f, 1) if "CHECK(" + condition + "," in text)
    return re.compile(r"^(.*/)?tests/e2e/faults/%s:%d: check failed: %s: %s$" % (
        re.escape(source), number, re.escape(condition), re.escape(message)))


def fatal_paths(thread_error):
    """The fatal paths both systems' programs take the same way: a fault build of
    tests/e2e/faults, and the lines its standard error must hold, in order. THREAD_ERROR is
    the system's text for a thread that cannot be made ("" where it differs by release)."""
    return [
        ("quillory-fault-context",
         ["thread 'create-app-ctx' stopped with a fatal error: injected failure while the context is built",
          "the generated application context failed during creation"]),
        ("quillory-fault-context-throws",
         ["thread 'create-app-ctx' stopped with an unexpected error: injected exception while the context is built",
          "the generated application context failed during creation"]),
        ("quillory-fault-no-windows", ["Quillory window configuration is required"]),
        ("quillory-fault-parent",
         ["Failed to setup app: error encountered during setup hook: the window label is not usable: "
          "the parent window 'missing' does not exist"]),
        ("quillory-fault-thread", ["unable to create thread with 8MiB stack: " + thread_error]),
    ]


def wait_until(condition, timeout, step=0.1):
    """The first true value of `condition()`, asked every `step` seconds for `timeout` seconds;
    its last (false) value when none comes in that time."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value or time.monotonic() >= deadline:
            return value
        time.sleep(step)


def client_env(data_home=None, **extra):
    """The environment of a client run: a throwaway per-user data folder."""
    env = dict(os.environ)
    env["XDG_DATA_HOME"] = data_home or tempfile.mkdtemp(prefix="quillory-data-")
    env["HOME"] = env.get("HOME") or tempfile.mkdtemp(prefix="quillory-home-")
    env.update(extra)
    return env


class MapWatcher:
    """Records every top-level window mapped on the display while it runs."""

    def __enter__(self):
        self.proc = subprocess.Popen(["xev", "-root", "-event", "substructure"], stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, text=True)
        time.sleep(0.3)
        return self

    def __exit__(self, *exc):
        self.proc.terminate()
        out, _ = self.proc.communicate(timeout=10)
        self.mapped = re.findall(r"MapNotify event.*?event 0x[0-9a-f]+, window (0x[0-9a-f]+)", out, re.S)
        return False


def find_windows(name, timeout=20.0, width=None):
    """Top-level windows titled exactly `name` (optionally of a given width)."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{re.escape(name)}$"],
                             capture_output=True, text=True).stdout.split()
        found = [int(w) for w in out if (width is None or geometry(int(w))[0] == width)]
        if found:
            return found
        time.sleep(0.2)
    return []


def geometry(window):
    info = subprocess.run(["xwininfo", "-id", str(window)], capture_output=True, text=True).stdout
    w = int(re.search(r"Width: (\d+)", info).group(1))
    h = int(re.search(r"Height: (\d+)", info).group(1))
    return w, h


def resize(window, width, height, settle=1.0):
    """Asks for a new size and returns the size the window ends up with."""
    subprocess.run(["xdotool", "windowsize", str(window), str(width), str(height)], check=True)
    time.sleep(settle)
    return geometry(window)


def title(window):
    return subprocess.run(["xdotool", "getwindowname", str(window)], capture_output=True, text=True).stdout.rstrip("\n")


def normal_hints(window):
    return subprocess.run(["xprop", "-id", str(window), "WM_NORMAL_HINTS"], capture_output=True, text=True).stdout


def close(window):
    """Closes the window as a window manager does when the user clicks its close button."""
    subprocess.run(["/usr/bin/python3", XCLOSE, str(window)], check=True)


def descendants(pid):
    """The processes below `pid`, through every level of its children."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except OSError:
            continue  # gone meanwhile
        # The name is in parentheses and may hold spaces; the parent follows the state.
        ppid = int(stat[stat.rfind(")") + 2:].split()[1])
        children.setdefault(ppid, []).append(int(entry))
    found, todo = [], [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


def web_processes(pid):
    """The WebKit web processes (renderers) started for the client `pid`."""
    found = []
    for child in descendants(pid):
        try:
            with open(f"/proc/{child}/cmdline", "rb") as f:
                program = f.read().split(b"\0")[0]
        except OSError:
            continue
        if os.path.basename(program) == b"WebKitWebProcess":
            found.append(child)
    return found


class NotificationService:
    """The desktop's notification service as the tests' double (`service`, a program) on a
    private session bus; its output lines are collected as they come."""

    def __init__(self, service):
        self.service = service

    def __enter__(self):
        # The bus's own complaints (it cannot raise its file limit here) are not the client's.
        self.bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.address = self.bus.stdout.readline().strip()
        env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=self.address)
        self.proc = subprocess.Popen([self.service], env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     text=True)
        self.lines = []
        self.ready = threading.Event()
        threading.Thread(target=self._read, daemon=True).start()
        if not self.ready.wait(10):
            raise RuntimeError("the notification service double did not start")
        return self

    def _read(self):
        for line in self.proc.stdout:
            self.lines.append(line.rstrip("\n"))
            if line.startswith("ready"):
                self.ready.set()

    def shown(self, timeout=20):
        """The notifications shown, once there is one (none after `timeout` seconds)."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            found = [line for line in self.lines if line.startswith("notify ")]
            if found:
                return found
            time.sleep(0.2)
        return []

    def summaries(self):
        """The summary of each notification shown so far."""
        return [line.split("\t")[1] for line in self.lines if line.startswith("notify ")]

    def click(self, notification_id):
        self.proc.stdin.write(f"click {notification_id}\n")
        self.proc.stdin.flush()

    def __exit__(self, *exc):
        self.proc.stdin.close()
        self.proc.wait(timeout=10)
        self.proc.stdout.close()
        self.bus.terminate()
        self.bus.wait(timeout=10)
        self.bus.stdout.close()
        return False
