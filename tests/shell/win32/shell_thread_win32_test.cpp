// On Windows the worker's stack is reserved (not committed) at the requested size, and the
// thread carries its name where the system keeps thread descriptions.
#include <windows.h>
#include <gtest/gtest.h>

#include "shell/thread.hpp"
#include "thread_as_seen_win32.hpp"

namespace {

void look(void* arg) {
  *static_cast<quillory_test::ThreadAsSeen*>(arg) = quillory_test::read_current_thread();
}

// Sizes unlike the program's own (its context thread's 8 MiB is checked in tests/src): the
// thread gets what was asked for, not a size of its own. Each larger than any before it, as
// the C library may give a new thread a freed stack at least as big as the one asked for.
TEST(ThreadWin32, TheRequestedSizeReservedNotCommitted) {
  for (const std::size_t size : {std::size_t{12} << 20, std::size_t{20} << 20}) {
    quillory_test::ThreadAsSeen seen;
    ASSERT_TRUE(shell::run_thread_and_join({"test-worker", size}, &look, &seen).has_value());
    EXPECT_EQ(seen.reserved, ULONG_PTR{size});
    EXPECT_LT(seen.committed_region, SIZE_T{size}) << "the stack is not committed up front";
    // Every supported Windows (and Wine) keeps thread descriptions: a missing one is a failure.
    ASSERT_TRUE(seen.has_descriptions) << "GetThreadDescription is missing or failed";
    EXPECT_EQ(seen.name, L"test-worker");
  }
}

}  // namespace
