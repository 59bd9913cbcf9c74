#!/usr/bin/python3
"""The runtime double's record as the tests read it: the grammar in runtime_double.hpp lists
every kind of line the double's sources write, and a line is read into its fields (text with
spaces kept whole, missing fields left out, unknown kinds and stray text refused)."""
import glob
import os
import re
import unittest

from runtime_double import HEADER, grammar, parse_line

SOURCES = os.path.join(os.path.dirname(HEADER), "*.cpp")


class RecordGrammar(unittest.TestCase):
    def test_every_kind_the_double_writes_is_in_the_grammar(self):
        written = set()
        for path in glob.glob(SOURCES):
            with open(path, encoding="utf-8") as f:
                source = f.read()
            # record("kind ..." and record(std::string("kind ..."
            written |= set(re.findall(r'record\((?:std::string\()?"([a-z_]+)', source))
        self.assertGreater(len(written), 30, "the sources' record lines were not found")
        # add_/remove_ of the events are written from one template: their kinds come from kEventNames.
        written -= {"add_", "remove_"}
        self.assertEqual(sorted(written - set(grammar())), [])

    def test_lines_are_read_into_their_fields(self):
        cases = [
            ("navigate https://www.quillory.app/login at=2031",
             {"uri": "https://www.quillory.app/login", "at": "2031"}),
            ("navigation_starting https://exa mple.com/ hr=0x00000000 cancel=1",
             {"uri": "https://exa mple.com/", "hr": "0x00000000", "cancel": "1"}),
            ("navigation_starting https://www.quillory.app/b hr=0x00000000 cancel=0 redirected=1",
             {"uri": "https://www.quillory.app/b", "hr": "0x00000000", "cancel": "0", "redirected": "1"}),
            ("navigation_completed 3 success=0 status=12 document=https://www.quillory.app/",
             {"id": "3", "success": "0", "status": "12", "document": "https://www.quillory.app/"}),
            ("resource_response 4 unwatched", {"index": "4", "state": "unwatched"}),
            ("resource_response 4 hr=0x00000000 none", {"index": "4", "hr": "0x00000000", "state": "none"}),
            ("resource_response 4 hr=0x00000000 status=404 reason=Not Found headers=A: b body=x status=1",
             {"index": "4", "hr": "0x00000000", "status": "404", "reason": "Not Found", "headers": "A: b",
              "body": "x status=1"}),
            ("process_failed 2 kind=1 hr=0x00000000", {"index": "2", "kind": "1", "hr": "0x00000000"}),
            ("execute_script handler=none f(1, 2)", {"handler": "none", "script": "f(1, 2)"}),
            ("option AdditionalBrowserArguments --a --b", {"name": "AdditionalBrowserArguments", "value": "--a --b"}),
            ("add_notification_received", {}),
            ("add_web_message_received handler_without_its_iid", {"problem": "handler_without_its_iid"}),
            ("flash_window window=window flags=0xE count=0 timeout=0 foreground=other",
             {"window": "window", "flags": "0xE", "count": "0", "timeout": "0", "foreground": "other"}),
            ("done", {}),
        ]
        for line, fields in cases:
            with self.subTest(line=line):
                parsed = parse_line(line)
                self.assertEqual(parsed.kind, line.split(" ", 1)[0])
                self.assertEqual(dict(parsed), fields)

    def test_a_line_the_grammar_does_not_describe_is_refused(self):
        for line in ["navigated https://x/", "put_bounds 0 0 1", "put_bounds 0 0 1 2 3", "hang_question"]:
            with self.subTest(line=line):
                with self.assertRaises(ValueError):
                    parse_line(line)


if __name__ == "__main__":
    unittest.main(verbosity=2)
