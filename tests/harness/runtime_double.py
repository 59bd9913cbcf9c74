"""The WebView2 runtime test double's record, as the Wine tests read it.

The double appends what the program hands it to RECORD (a line each) and what it refused to
RECORD.com: a contract fault a line, then "checked N" once the process ended through
ExitProcess. Every test that runs a program against the double reads the verdict through
assert_verdict, so that a contract fault fails the test whatever else it checks.
"""
import glob
import os


# The program's page ping as the record shows it (a literal, with a completion handler), and
# the lines of the runtime's completing one.
PAGE_PING = "execute_script handler=given 0"


def without_pings(lines):
    """A whole record without the page ping's lines (its call and its completion): the ping goes
    every few seconds whatever else happens. The double numbers the calls in order."""
    pinged = set()
    out = []
    count = 0
    for line in lines:
        if line.startswith("execute_script "):
            count += 1
            if line == PAGE_PING:
                pinged.add(count)
                continue
        if line.startswith("execute_script_completed ") and int(line.split()[1]) in pinged:
            continue
        out.append(line)
    return out


def parse_record(path):
    """The lines of a record file; none if the double never wrote it."""
    if not os.path.exists(path):
        return []
    with open(path, encoding="utf-8") as f:
        return [line.rstrip("\n") for line in f]


def remove_record(record_path):
    """The record and everything the double wrote beside it (.com, .scriptN)."""
    for path in glob.glob(glob.escape(record_path) + "*"):
        os.unlink(path)


def runtime_faults(record_path):
    """What the runtime double refused during a run (RECORD.com): reference-count faults by
    interface, calls from the wrong thread, after Close or after the browser process exited,
    documents created before their scripts were added; and whether its final count ran at all.
    Empty when the program kept every rule. Only for runs in which the double was started."""
    lines = parse_record(record_path + ".com")
    faults = [line for line in lines if not line.startswith("checked ")]
    if not any(line.startswith("checked ") for line in lines):
        faults.append("no final reference count: the process did not end through ExitProcess")
    return faults


def assert_verdict(test, record_path, expected=()):
    """Fails TEST unless the double's faults for the run are exactly EXPECTED (none by default)."""
    test.assertEqual(runtime_faults(record_path), list(expected), "the runtime double's verdict")
