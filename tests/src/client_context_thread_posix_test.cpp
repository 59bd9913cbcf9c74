// The thread the entry point builds the context on, as the system sees it: its name and
// its 8 MiB stack (8,388,608 bytes), read from inside the thread.
#include <gtest/gtest.h>
#include <pthread.h>

#include <cstddef>
#include <string>

#include "app_context.hpp"
#include "start.hpp"

namespace {

struct Seen {
  bool ran = false;
  bool on_main_thread = true;
  std::string name;
  std::size_t stack = 0;
};
Seen seen;
pthread_t main_thread;

shell::AppContext look_then_build() {
  seen.ran = true;
  seen.on_main_thread = pthread_equal(pthread_self(), main_thread) != 0;
  char name[32] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  seen.name = name;
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
    pthread_attr_getstacksize(&attributes, &seen.stack);
    pthread_attr_destroy(&attributes);
  }
  return quillory::build_app_context();
}

TEST(ContextThread, NamedAndWithAnEightMebibyteStack) {
  main_thread = pthread_self();
  const shell::AppContext context = quillory::build_app_context_on_its_thread(&look_then_build);
  ASSERT_TRUE(seen.ran);
  EXPECT_FALSE(seen.on_main_thread);
  EXPECT_EQ(seen.stack, std::size_t{8388608});
  // Says that it creates the application context, within the kernel's 15 bytes.
  EXPECT_EQ(seen.name, "create-app-ctx");
  EXPECT_EQ(context.config.app.windows.size(), 1u) << "the context built there is handed back";
}

}  // namespace
