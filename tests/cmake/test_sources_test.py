#!/usr/bin/python3
"""The test-source check (cmake/QuilloryTestSources.cmake): a C or C++ file under the test tree
that no target uses and that is not named as built elsewhere fails the configure step, naming
the file; listed files, files and folders named as built elsewhere, and sources a target takes
from another folder pass. Each case configures a small project that includes the same module.

usage: test_sources_test.py SOURCE_DIR
"""

import os
import shutil
import subprocess
import sys
import tempfile
import textwrap
import unittest

SOURCE = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
MODULE = os.path.join(os.path.abspath(SOURCE), "cmake", "QuilloryTestSources.cmake")
HAVE_NINJA = shutil.which("ninja") is not None

# A project with a test tree laid out as ours: a folder per component, each listing its
# sources, one that adds a source to another folder's target, one this build leaves out.
FILES = {
    "CMakeLists.txt": f"""
        cmake_minimum_required(VERSION 3.25)
        project(guard LANGUAGES NONE)
        include([[{MODULE}]])
        add_subdirectory(tests)
    """,
    "tests/CMakeLists.txt": """
        add_subdirectory(url)
        add_subdirectory(shell)
        quillory_built_elsewhere(harness)
        quillory_check_test_sources(${CMAKE_CURRENT_SOURCE_DIR})
    """,
    "tests/url/CMakeLists.txt": """
        add_custom_target(url_tests SOURCES url_parser_test.cpp idna_rules_test.cpp)
    """,
    "tests/url/url_parser_test.cpp": "",
    "tests/url/idna_rules_test.cpp": "",
    "tests/url/url_known_failures.txt": "",
    "tests/shell/CMakeLists.txt": """
        add_subdirectory(core)
        add_subdirectory(gtk)
    """,
    "tests/shell/core/CMakeLists.txt": """
        add_custom_target(shell_tests SOURCES shell_thread_test.cpp)
    """,
    "tests/shell/core/shell_thread_test.cpp": "",
    "tests/shell/gtk/CMakeLists.txt": """
        target_sources(shell_tests PRIVATE shell_thread_posix_test.cpp)
    """,
    "tests/shell/gtk/shell_thread_posix_test.cpp": "",
    "tests/harness/webview2_runtime_test_double/entry.cpp": "",
}


class TestSourcesGuard(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="test-sources-guard-")
        self.addCleanup(shutil.rmtree, self.dir)
        for name, text in FILES.items():
            self.write(name, textwrap.dedent(text))

    def write(self, name, text=""):
        path = os.path.join(self.dir, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)

    def configure(self):
        args = ["cmake", "-S", self.dir, "-B", os.path.join(self.dir, "build")]
        if HAVE_NINJA:
            args += ["-G", "Ninja"]
        return subprocess.run(args, capture_output=True, text=True, timeout=120)

    def assert_fails_naming(self, result, *names):
        self.assertNotEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertIn("Test sources that no target of this build uses", result.stderr)
        # The message holds one file a line, under the sentence above.
        lines = [line.strip() for line in result.stderr.splitlines()]
        for name in names:
            self.assertIn(name, lines)

    def test_listed_sources_pass(self):
        result = self.configure()
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_unlisted_file_fails_naming_it(self):
        for name in ("tests/url/url_parser_tset.cpp", "tests/url/url_host_test.cc", "tests/shell/core/z85.c"):
            with self.subTest(name=name):
                self.write(name)
                self.assert_fails_naming(self.configure(), name)
                os.remove(os.path.join(self.dir, name))

    def test_every_unlisted_file_is_named(self):
        self.write("tests/url/a_test.cpp")
        self.write("tests/shell/gtk/b_test.cpp")
        self.assert_fails_naming(self.configure(), "tests/url/a_test.cpp", "tests/shell/gtk/b_test.cpp")

    def test_folder_no_one_adds_fails(self):
        self.write("tests/icons/icons_test.cpp")
        self.write("tests/icons/CMakeLists.txt", "add_custom_target(icons_tests SOURCES icons_test.cpp)\n")
        self.assert_fails_naming(self.configure(), "tests/icons/icons_test.cpp")

    def test_named_as_built_elsewhere_passes(self):
        self.write("tests/shell/core/shell_thread_win32_test.cpp")
        self.write("tests/shell/core/CMakeLists.txt", textwrap.dedent("""
            add_custom_target(shell_tests SOURCES shell_thread_test.cpp)
            quillory_built_elsewhere(shell_thread_win32_test.cpp)
        """))
        result = self.configure()
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_name_that_does_not_exist_fails(self):
        self.write("tests/shell/core/CMakeLists.txt", textwrap.dedent("""
            add_custom_target(shell_tests SOURCES shell_thread_test.cpp)
            quillory_built_elsewhere(shell_thread_w32_test.cpp)
        """))
        result = self.configure()
        self.assertNotEqual(result.returncode, 0)
        message = " ".join(result.stderr.split())
        self.assertIn("tests/shell/core/shell_thread_w32_test.cpp does not exist", message)

    def test_folder_named_elsewhere_covers_only_itself(self):
        # "harness" excuses tests/harness/..., not a sibling whose name starts the same.
        self.write("tests/harness_extra/x_test.cpp")
        self.assert_fails_naming(self.configure(), "tests/harness_extra/x_test.cpp")

    def test_other_files_and_node_modules_are_not_sources(self):
        self.write("tests/url/url_tricky_inputs.txt")
        self.write("tests/url/url_probe_test.py")
        self.write("tests/shell/page/node_modules/pkg/src/binding.c")
        result = self.configure()
        self.assertEqual(result.returncode, 0, result.stderr)

    @unittest.skipUnless(HAVE_NINJA, "needs ninja to build")
    def test_file_added_after_configure_fails_the_next_build(self):
        self.assertEqual(self.configure().returncode, 0)
        self.write("tests/url/url_new_test.cpp")
        build = subprocess.run(["cmake", "--build", os.path.join(self.dir, "build")],
                               capture_output=True, text=True, timeout=120)
        self.assertNotEqual(build.returncode, 0)
        self.assertIn("tests/url/url_new_test.cpp", build.stdout + build.stderr)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
