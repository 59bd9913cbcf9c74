// CHECK: a condition that must hold, checked in every build (release builds included).
//
// A failed check writes one line to the standard error stream (the check's file and line,
// the condition as written, and a message saying what should have held) and then ends the
// process through the fatal handler. It throws nothing and may fail on any thread.
//
// The default handler aborts: in a program that has no fatal path of its own (the unit
// tests, the tools, the fuzz targets) a broken invariant is a defect, and an abort is what
// debuggers, core dumps, sanitizers and the fuzzer report as a crash. A program with a
// fatal path of its own installs a handler at start-up: the client's ends the process with
// its fatal exit code, as every other fatal error does (shell::run_main).
#pragma once

#include <string_view>

namespace base {

// Ends the process; called after the failed check's line is written. It must not return
// (if it does, the process aborts) and must be safe to run on any thread.
using FatalHandler = void (*)() noexcept;

// Makes `handler` the fatal handler for every later failed check, on every thread, and
// returns the one it replaces. nullptr restores the default (abort).
FatalHandler set_fatal_handler(FatalHandler handler) noexcept;

// What a failed CHECK calls. Writes "FILE:LINE: check failed: CONDITION: MESSAGE" as one
// line (line breaks in the message become spaces) and calls the fatal handler.
[[noreturn]] void check_failed(const char* condition, std::string_view message, const char* file,
                               int line) noexcept;

}  // namespace base

// CHECK(condition, message): `message` is evaluated only when the condition is false.
#define CHECK(condition, message)                    \
  (__builtin_expect(static_cast<bool>(condition), 1) \
       ? static_cast<void>(0)                        \
       : ::base::check_failed(#condition, (message), __FILE__, __LINE__))
