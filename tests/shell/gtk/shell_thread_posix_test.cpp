// On POSIX the worker's name and stack size go to the thread itself.
#include <gtest/gtest.h>
#include <pthread.h>

#include <string>

#include "shell/thread.hpp"

namespace {

struct Seen {
  std::string name;
  std::size_t stack = 0;
};

void look(void* arg) {
  auto& seen = *static_cast<Seen*>(arg);
  char name[32] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  seen.name = name;
  pthread_attr_t attributes;
  pthread_getattr_np(pthread_self(), &attributes);
  pthread_attr_getstacksize(&attributes, &seen.stack);
  pthread_attr_destroy(&attributes);
}

// Sizes unlike the program's own (its context thread's 8 MiB is checked in tests/src): the
// thread gets what was asked for, not a size of its own. Each larger than any before it, as
// the C library may give a new thread a freed stack at least as big as the one asked for.
TEST(ThreadPosix, NameAndTheRequestedStack) {
  for (const std::size_t size : {std::size_t{12} << 20, std::size_t{20} << 20}) {
    Seen seen;
    ASSERT_TRUE(shell::run_thread_and_join({"test-worker", size}, &look, &seen).has_value());
    EXPECT_EQ(seen.name, "test-worker");
    EXPECT_EQ(seen.stack, size);
  }
}

TEST(ThreadPosix, LongNamesAreCutToTheKernelLimit) {
  Seen seen;
  ASSERT_TRUE(shell::run_thread_and_join({"a-rather-long-thread-name", 0}, &look, &seen).has_value());
  EXPECT_EQ(seen.name, "a-rather-long-t");
}

TEST(ThreadPosix, ImpossibleStackIsAnErrorNotACrash) {
  Seen seen;
  auto started = shell::run_thread_and_join({"too-big", ~std::size_t{0} / 2}, &look, &seen);
  ASSERT_FALSE(started.has_value());
  EXPECT_FALSE(started.error().empty());
  EXPECT_TRUE(seen.name.empty()) << "the body never ran";
}

}  // namespace
