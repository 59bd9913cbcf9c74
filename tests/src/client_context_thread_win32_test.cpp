// The thread the entry point builds the context on, as the system sees it: 8 MiB
// (8,388,608 bytes) of stack reserved rather than committed, and its name where the system
// keeps thread descriptions, read from inside the thread.
#include <windows.h>
#include <gtest/gtest.h>

#include "app_context.hpp"
#include "start.hpp"
#include "thread_as_seen_win32.hpp"

namespace {

bool ran = false;
DWORD thread_id = 0;
quillory_test::ThreadAsSeen seen;

shell::AppContext look_then_build() {
  ran = true;
  thread_id = GetCurrentThreadId();
  seen = quillory_test::read_current_thread();
  return quillory::build_app_context();
}

TEST(ContextThread, NamedAndWithAnEightMebibyteReservation) {
  const shell::AppContext context = quillory::build_app_context_on_its_thread(&look_then_build);
  ASSERT_TRUE(ran);
  EXPECT_NE(thread_id, GetCurrentThreadId()) << "not the main thread";
  EXPECT_EQ(seen.reserved, ULONG_PTR{8388608});
  EXPECT_LT(seen.committed_region, SIZE_T{8388608}) << "reserved, not committed up front";
  ASSERT_TRUE(seen.has_descriptions) << "GetThreadDescription is missing or failed";
  EXPECT_EQ(seen.name, L"create-app-ctx");
  EXPECT_EQ(context.config.app.windows.size(), 1u) << "the context built there is handed back";
}

}  // namespace
