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

TEST(ThreadWin32, EightMebibytesReservedNotCommitted) {
  quillory_test::ThreadAsSeen seen;
  ASSERT_TRUE(shell::run_thread_and_join({"create-app-ctx", std::size_t{8} << 20}, &look, &seen).has_value());
  EXPECT_EQ(seen.reserved, ULONG_PTR{8} << 20);
  EXPECT_LT(seen.committed_region, SIZE_T{8} << 20) << "the stack is not committed up front";
  if (seen.has_descriptions) {
    EXPECT_EQ(seen.name, L"create-app-ctx");
  }
}

}  // namespace
