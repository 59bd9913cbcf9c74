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

TEST(ThreadPosix, NameAndEightMebibyteStack) {
  Seen seen;
  ASSERT_TRUE(shell::run_thread_and_join({"create-app-ctx", std::size_t{8} << 20}, &look, &seen).has_value());
  EXPECT_EQ(seen.name, "create-app-ctx");
  EXPECT_EQ(seen.stack, std::size_t{8} << 20);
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
