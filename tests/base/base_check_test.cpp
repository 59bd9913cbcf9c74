#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/check.hpp"
#include "base/expected.hpp"

namespace {

// The line a failed check writes, as a death test's pattern: one that both of gtest's regular
// expression dialects read alike (POSIX on Linux, its own simple one on Windows).
std::string line_of(int line, const std::string& rest) {
  return "base_check_test\\.cpp:" + std::to_string(line) + ": check failed: " + rest;
}

[[noreturn]] void exit_101() noexcept {
  std::_Exit(101);
}
void returns_anyway() noexcept {}

TEST(Check, AHoldingConditionIsEvaluatedOnceAndItsMessageNever) {
  int conditions = 0;
  int messages = 0;
  const auto condition = [&] { return ++conditions > 0; };
  const auto message = [&] {
    ++messages;
    return "unused";
  };
  CHECK(condition(), message());
  EXPECT_EQ(conditions, 1);
  EXPECT_EQ(messages, 0);
}

TEST(CheckDeathTest, AFailedCheckWritesItsPlaceConditionAndMessageAndEndsTheProcess) {
  // The default handler: no program handler is installed in the unit tests.
  const int line = __LINE__ + 1;
  EXPECT_DEATH(CHECK(1 + 1 == 3, "arithmetic holds"), line_of(line, "1 \\+ 1 == 3: arithmetic holds"));
}

TEST(CheckDeathTest, TheMessageStaysOnOneLine) {
  EXPECT_DEATH(CHECK(false, std::string("first\nsecond\r\nthird")),
               "check failed: false: first second  third");
}

TEST(CheckDeathTest, TheInstalledHandlerEndsTheProcessAfterTheLine) {
  const int line = __LINE__ + 4;
  EXPECT_EXIT(
      {
        base::set_fatal_handler(&exit_101);
        CHECK(false, "the handler takes over");
      },
      testing::ExitedWithCode(101), line_of(line, "false: the handler takes over"));
}

TEST(CheckDeathTest, TheHandlerRunsForACheckOnAnotherThread) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        base::set_fatal_handler(&exit_101);
        std::thread([] { CHECK(false, "on a worker thread"); }).join();
        std::_Exit(0);
      },
      testing::ExitedWithCode(101), "false: on a worker thread");
}

TEST(CheckDeathTest, AHandlerThatReturnsStillEndsTheProcess) {
  EXPECT_DEATH(
      {
        base::set_fatal_handler(&returns_anyway);
        CHECK(false, "a handler must not return");
      },
      "a handler must not return");
}

TEST(Check, SettingAHandlerReturnsTheOneItReplaces) {
  EXPECT_EQ(base::set_fatal_handler(&exit_101), nullptr);
  EXPECT_EQ(base::set_fatal_handler(nullptr), &exit_101);
  EXPECT_EQ(base::set_fatal_handler(nullptr), nullptr);
}

TEST(CheckDeathTest, NullRestoresTheDefaultAbort) {
  // Neither the replaced handler's exit code nor a return past the check: the default aborts.
  EXPECT_EXIT(
      {
        base::set_fatal_handler(&exit_101);
        base::set_fatal_handler(nullptr);
        CHECK(false, "back to the default");
        std::_Exit(0);
      },
      [](int status) { return !testing::ExitedWithCode(101)(status) && !testing::ExitedWithCode(0)(status); },
      "back to the default");
}

// Every read of the alternative a result does not hold is a failed check, in every build
// (these run in the release configuration, where assert() would be gone).
TEST(ExpectedDeathTest, ReadingTheWrongAlternativeFailsACheck) {
  using Result = base::expected<std::string, int>;
  using Done = base::expected<void, int>;
  constexpr const char* kNoValue = "the value of a result that holds an error";
  constexpr const char* kNoError = "the error of a result that holds a value";
  struct Case {
    const char* what;
    std::function<void()> read;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"value() of an error",
       [] {
         Result r = base::unexpected(7);
         (void)r.value();
       },
       kNoValue},
      {"const value() of an error",
       [] {
         const Result r = base::unexpected(7);
         (void)r.value();
       },
       kNoValue},
      {"moved value() of an error",
       [] {
         Result r = base::unexpected(7);
         (void)std::move(r).value();
       },
       kNoValue},
      {"operator* of an error",
       [] {
         Result r = base::unexpected(7);
         (void)*r;
       },
       kNoValue},
      {"operator-> of an error",
       [] {
         Result r = base::unexpected(7);
         (void)r->size();
       },
       kNoValue},
      {"error() of a value",
       [] {
         Result r = std::string("held");
         (void)r.error();
       },
       kNoError},
      {"const error() of a value",
       [] {
         const Result r = std::string("held");
         (void)r.error();
       },
       kNoError},
      {"moved error() of a value",
       [] {
         Result r = std::string("held");
         (void)std::move(r).error();
       },
       kNoError},
      {"error() of a success",
       [] {
         const Done d;
         (void)d.error();
       },
       "the error of a result that holds no error"},
      {"moved error() of a success",
       [] {
         Done d;
         (void)std::move(d).error();
       },
       "the error of a result that holds no error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_DEATH(c.read(), std::string("expected\\.hpp:.*: check failed: .*: ") + c.message);
  }
}

TEST(Expected, TheHeldAlternativeReadsAsBefore) {
  base::expected<std::string, int> value = std::string("held");
  EXPECT_EQ(value.value(), "held");
  value->append("!");  // the held string itself, not a copy
  EXPECT_EQ(value.value(), "held!");
  EXPECT_EQ((*value).size(), 5u);
  EXPECT_EQ(std::move(value).value(), "held!");
  const base::expected<std::string, int> error = base::unexpected(7);
  EXPECT_EQ(error.error(), 7);
  const base::expected<void, int> failed = base::unexpected(9);
  EXPECT_EQ(failed.error(), 9);
}

}  // namespace
