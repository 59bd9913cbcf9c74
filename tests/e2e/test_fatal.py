#!/usr/bin/python3
"""Fatal paths through the real binary: exit code 101, the message on standard error, and no
window on the screen. The product's own failures are provoked from outside (no display, an
unusable data folder); the rest use the failure-injecting builds of tests/e2e/faults. The
stand-in service watches what the client loads: a navigation that could not be decided is
refused, and a bridge request that could not be handled is answered 403.

Usage (under with-xvfb and service-run): test_fatal.py BIN_DIR STATE_DIR DOMAIN
"""
import os
import subprocess
import sys
import tempfile
import time
import unittest

import clientlib

BIN = STATE = WWW = None

# The start page calls the bridge.
BRIDGE_PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>bridge</title></head><body><script>
fetch("quillory-ipc://localhost/greet", {method: "POST", body: "{}"});
</script></body></html>
"""


def requests():
    return clientlib.requests(STATE)


def answers(stderr, kind):
    """What a build of tests/e2e/faults/answers_probe.cpp answered the engine, for one kind."""
    prefix = "answers-probe: %s " % kind
    return [line[len(prefix):] for line in stderr.splitlines() if line.startswith(prefix)]


def run(program, env=None, timeout=60):
    with clientlib.MapWatcher() as watcher:
        proc = subprocess.run([os.path.join(BIN, program)], env=env or clientlib.client_env(),
                              capture_output=True, text=True, timeout=timeout, stdin=subprocess.DEVNULL)
    return proc, watcher.mapped


class FatalPaths(unittest.TestCase):
    def assertLinesInOrder(self, stderr, *expected):
        lines = stderr.splitlines()
        at = 0
        for want in expected:
            for i in range(at, len(lines)):
                if want in lines[i]:
                    at = i + 1
                    break
            else:
                self.fail(f"{want!r} not found (in order) in stderr:\n{stderr}")

    def test_no_display_fails_the_build_step(self):
        env = clientlib.client_env()
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        proc, mapped = run("quillory", env)
        self.assertEqual(proc.returncode, 101, proc.stderr)
        self.assertTrue(proc.stderr.splitlines()[-1].startswith("error while running Quillory: "), proc.stderr)
        self.assertEqual(mapped, [])

    def test_unusable_data_folder_is_a_setup_hook_error(self):
        with tempfile.NamedTemporaryFile() as not_a_folder:
            proc, mapped = run("quillory", clientlib.client_env(data_home=not_a_folder.name))
        self.assertEqual(proc.returncode, 101, proc.stderr)
        self.assertLinesInOrder(proc.stderr, "Failed to setup app: error encountered during setup hook: "
                                "the web view data folder cannot be prepared: " + not_a_folder.name)
        self.assertEqual(mapped, [], "the window is never shown")

    def test_table_of_injected_failures(self):
        for program, expected in clientlib.fatal_paths("Resource temporarily unavailable"):
            with self.subTest(program):
                proc, mapped = run(program)
                self.assertEqual(proc.returncode, 101, proc.stderr)
                self.assertLinesInOrder(proc.stderr, *expected)
                self.assertEqual(mapped, [], "no window is shown")

    def test_fatal_error_inside_an_event_ends_the_loop(self):
        # The first navigation decision (the start address) raises it inside the engine's
        # callback; the loop is abandoned and the process ends at the entry point.
        # This build also tells each answer it gives the engine.
        open(os.path.join(STATE, "requests.jsonl"), "w").close()
        proc, _ = run("quillory-fault-policy-answers")
        self.assertEqual(proc.returncode, 101, proc.stderr)
        self.assertLinesInOrder(proc.stderr, "injected failure while deciding a navigation to https://")
        self.assertTrue(proc.stderr.rstrip().endswith("/login"), proc.stderr)
        # The navigation nobody could decide was refused: the start address never loaded.
        self.assertEqual(set(answers(proc.stderr, "navigation")), {"0"}, proc.stderr)
        time.sleep(1)
        self.assertEqual(requests(), [])

    def test_fatal_error_inside_a_bridge_request_answers_it_403(self):
        # The start address is decided as usual; the bridge request's origin check raises. The
        # program ends before the page could tell what it got: this build tells what it answered.
        clientlib.write(os.path.join(STATE, "pages", WWW, "login"), BRIDGE_PAGE)
        clientlib.write(os.path.join(STATE, "routes.json"), '{"types": {"%s/login": "text/html"}}' % WWW)
        try:
            proc, _ = run("quillory-fault-policy-later-answers")
        finally:
            os.unlink(os.path.join(STATE, "pages", WWW, "login"))
            os.unlink(os.path.join(STATE, "routes.json"))
        self.assertEqual(proc.returncode, 101, proc.stderr)
        self.assertLinesInOrder(proc.stderr, "injected failure while deciding a later navigation to https://" + WWW)
        self.assertEqual(answers(proc.stderr, "bridge"), ["403"], proc.stderr)

    def test_memory_running_out_inside_an_event_exits_with_101_not_an_abort(self):
        proc, mapped = run("quillory-fault-out-of-memory")
        self.assertEqual(proc.returncode, 101, proc.stderr)
        self.assertEqual(proc.stderr.strip().splitlines()[-1], "out of memory while handling an event", proc.stderr)

    def test_failed_check_exits_with_101_and_its_line(self):
        # On the context's thread, during start-up: the program's own handler ends it, not
        # the default abort, and what it wrote names the check.
        proc, mapped = run("quillory-fault-check")
        self.assertEqual(proc.returncode, 101, proc.stderr)
        self.assertRegex(proc.stderr.strip().splitlines()[-1],
                         clientlib.failed_check_line("check_fails.cpp", "context_buildable",
                                                       "injected: the context can be built"))
        self.assertEqual(mapped, [], "no window is shown")

    def test_a_callback_on_another_thread_than_the_loops_fails_its_check(self):
        # The bridge scheme's handler, called from a thread of its own while the first window
        # is made: the check names it and the program's handler ends the process, where the
        # fallback answer used to be given quietly.
        proc, _ = run("quillory-fault-callback-off-loop", timeout=30)
        self.assertEqual(proc.returncode, 101, proc.stderr)
        self.assertRegex(proc.stderr.strip().splitlines()[-1],
                         r"^(.*/)?shell/gtk/dispatched\.hpp:\d+: check failed: !off_the_loop_thread\(\): "
                         r"the callback \S*\bon_bridge_request arrives on the GTK loop's thread$")


if __name__ == "__main__":
    BIN, STATE, domain = sys.argv[1:4]
    del sys.argv[1:4]
    WWW = "www." + domain
    unittest.main()
