// Worker threads: the result crosses at the join, a fatal error on the thread is reported
// there and leaves no result.
#include <gtest/gtest.h>

#include <string>

#include "shell/thread.hpp"

namespace {

int answer() {
  return 42;
}
int fails() {
  shell::fatal("cannot build this");
}

TEST(Thread, ResultCrossesTheJoin) {
  auto result = shell::run_on_thread({"test-worker", std::size_t{8} << 20}, &answer);
  ASSERT_TRUE(result.has_value()) << result.error();
  ASSERT_TRUE(result->has_value());
  EXPECT_EQ(**result, 42);
}

TEST(Thread, FatalErrorOnTheThreadIsReportedWithItsName) {
  testing::internal::CaptureStderr();
  auto result = shell::run_on_thread({"test-worker", std::size_t{8} << 20}, &fails);
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(result.has_value()) << "the thread was created";
  EXPECT_FALSE(result->has_value());
  // The fatal error carries its message to the join, where the thread's name is put before it.
  EXPECT_NE(err.find("thread 'test-worker' stopped with a fatal error: cannot build this\n"),
            std::string::npos)
      << err;
}

}  // namespace
