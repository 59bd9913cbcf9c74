"""The WebView2 runtime test double's record, as the Wine tests read it.

The double appends what the program hands it to RECORD (a line each) and what it refused to
RECORD.com: a contract fault a line, then "checked N" once the process ended through
ExitProcess. Every test that runs a program against the double reads the verdict through
assert_verdict, so that a contract fault fails the test whatever else it checks.
"""
import functools
import glob
import os

HEADER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "webview2_runtime_test_double",
                      "runtime_double.hpp")
EVENT_NAMES = ("web_resource_requested", "web_message_received", "new_window_requested", "download_starting",
               "window_close_requested", "process_failed", "content_loading", "navigation_completed",
               "notification_received")


@functools.lru_cache(maxsize=None)
def grammar():
    """The record's kinds of line and their fields, as runtime_double.hpp lists them: kind ->
    the fields in order ("UPPER", "UPPER?", "name=", "UPPER...")."""
    kinds = {}
    inside = False
    with open(HEADER, encoding="utf-8") as f:
        for line in f:
            if "---- record grammar ----" in line:
                inside = True
            elif "---- end of the record grammar ----" in line:
                break
            elif inside and line.startswith("//   "):
                words = line[5:].split("(")[0].split()
                if words[0].endswith("_EVENT"):
                    for name in EVENT_NAMES:
                        kinds[words[0][:-len("EVENT")] + name] = tuple(words[1:])
                else:
                    kinds[words[0]] = tuple(words[1:])
    if not kinds:
        raise ValueError("no record grammar in " + HEADER)
    return kinds


class RecordLine(dict):
    """One record line: its kind (.kind) and its fields by name, as text."""

    def __init__(self, kind, fields):
        super().__init__(fields)
        self.kind = kind


def parse_line(line):
    """A record line as a RecordLine: each field present by its name (a positional field's name
    in lower case). A kind the grammar does not list, a line that lacks a field it must have,
    or one with more than its fields is a ValueError."""
    kind, _, rest = line.partition(" ")
    specs = grammar().get(kind)
    if specs is None:
        raise ValueError("a kind of line the record grammar does not list: %r" % line)
    fields = {}
    for i, spec in enumerate(specs):
        later = specs[i + 1:]
        later_named = [s[:-1] for s in later if s.endswith("=")]
        if spec.endswith("="):
            name = spec[:-1]
            if not rest.startswith(name + "="):
                continue
            rest = rest[len(name) + 1:]
        else:
            name = spec.rstrip("?.+").lower()
            if not rest or any(rest.startswith(n + "=") for n in later_named):
                if spec.endswith("?"):
                    continue
                raise ValueError("record line %r lacks its %s" % (line, name))
        if spec.endswith("...") or (not later and (spec.endswith("=") or spec.endswith("+"))):
            value, rest = rest, ""
        elif not (spec.endswith("=") or spec.endswith("+")) or not later[0].endswith("="):
            value, _, rest = rest.partition(" ")
        else:
            ends = [at for at in (rest.find(" " + n + "=") for n in later_named) if at >= 0]
            end = min(ends) if ends else len(rest)
            value, rest = rest[:end], rest[end + 1:]
        fields[name] = value
    if rest:
        raise ValueError("record line %r has more than its grammar: %r" % (line, rest))
    return RecordLine(kind, fields)


def index_of(record, kind, **fields):
    """The index in RECORD of its first line of that kind whose fields have the values given;
    ValueError when there is none."""
    for i, line in enumerate(record):
        if line.split(" ", 1)[0] == kind and all(parse_line(line).get(n) == str(v) for n, v in fields.items()):
            return i
    raise ValueError("no %s line with %r in the record" % (kind, fields))


def lines_of(record, kind, **fields):
    """The parsed lines of RECORD of that kind whose fields have the values given."""
    out = []
    for line in record:
        if not line.startswith(kind + " ") and line != kind:
            continue
        parsed = parse_line(line)
        if all(parsed.get(name) == str(value) for name, value in fields.items()):
            out.append(parsed)
    return out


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
    """Fails TEST unless the double's faults for the run are exactly EXPECTED (none by default),
    and unless every line of the record is one the record grammar describes."""
    test.assertEqual(runtime_faults(record_path), list(expected), "the runtime double's verdict")
    for line in parse_record(record_path):
        try:
            parse_line(line)
        except ValueError as e:
            test.fail(str(e))
