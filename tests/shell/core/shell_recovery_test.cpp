#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "shell/backend/recovery.hpp"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using Clock = std::chrono::steady_clock;

// A clock the test moves by hand.
struct FakeTime {
  Clock::time_point now{seconds(1000)};
  shell::MonotonicClock clock() {
    return [this] { return now; };
  }
};

constexpr std::string_view kStart = "https://www.quillory.app/login";
constexpr std::string_view kShown = "https://quillory.app/inbox?thread=7";

// Admits the service's two hosts only, as the client's allow-list does.
bool service_only(std::string_view address) {
  return address.starts_with("https://www.quillory.app/") || address.starts_with("https://quillory.app/");
}

TEST(EngineRecovery, ReloadsTheShownPageWhenAdmittedElseTheStartAddress) {
  struct Case {
    const char* what;
    std::string_view shown;
    shell::EngineRecovery::Admits admits;
    std::string_view expected;
  };
  const Case cases[] = {
      {"admitted page", kShown, service_only, kShown},
      {"page the handler refuses", "https://evil.test/x", service_only, kStart},
      {"engine's blank document", "about:blank", service_only, kStart},
      {"no address known", "", service_only, kStart},
      // An empty page address is never offered to the handler: it stays the start address.
      {"no address, admit-all handler", "", [](std::string_view) { return true; }, kStart},
      {"no handler", kShown, nullptr, kStart},
  };
  for (const auto& c : cases) {
    FakeTime time;
    shell::EngineRecovery recovery("main", time.clock());
    const auto decision = recovery.on_page_lost(c.shown, kStart, c.admits);
    ASSERT_TRUE(decision.reload.has_value()) << c.what;
    EXPECT_EQ(*decision.reload, c.expected) << c.what;
    EXPECT_FALSE(decision.notice.has_value()) << c.what;
  }
}

// Three recoveries within a minute; the fourth failure is left alone and said once; further
// failures in the same minute say nothing more.
TEST(EngineRecovery, StopsAfterThreeRecoveriesWithinAMinuteAndSaysSoOnce) {
  FakeTime time;
  shell::EngineRecovery recovery("main", time.clock());
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(recovery.on_page_lost(kShown, kStart, service_only).reload.has_value()) << i;
    time.now += seconds(10);
  }
  const auto fourth = recovery.on_page_lost(kShown, kStart, service_only);
  EXPECT_FALSE(fourth.reload.has_value());
  ASSERT_TRUE(fourth.notice.has_value());
  EXPECT_EQ(*fourth.notice,
            "window 'main': its web view's engine failed more than 3 times within 60 s; the page is not "
            "loaded again");
  time.now += seconds(5);
  const auto fifth = recovery.on_page_lost(kShown, kStart, service_only);
  EXPECT_FALSE(fifth.reload.has_value());
  EXPECT_FALSE(fifth.notice.has_value());
}

// The period slides: a recovery counts for exactly 60 s after it happened.
TEST(EngineRecovery, TheLimitIsASlidingMinute) {
  FakeTime time;
  shell::EngineRecovery recovery("main", time.clock());
  const auto first = time.now;
  recovery.on_page_lost(kShown, kStart, service_only);
  time.now = first + seconds(30);
  recovery.on_page_lost(kShown, kStart, service_only);
  recovery.on_page_lost(kShown, kStart, service_only);

  time.now = first + seconds(60) - milliseconds(1);
  EXPECT_FALSE(recovery.on_page_lost(kShown, kStart, service_only).reload.has_value())
      << "still within the minute";
  time.now = first + seconds(60);
  EXPECT_TRUE(recovery.on_page_lost(kShown, kStart, service_only).reload.has_value())
      << "the first has aged out";
  // Now three within the minute again (30 s, 30 s, 60 s): the next is refused, and said again
  // since recovery had resumed in between.
  const auto again = recovery.on_page_lost(kShown, kStart, service_only);
  EXPECT_FALSE(again.reload.has_value());
  EXPECT_TRUE(again.notice.has_value());
  // Long after, the window recovers again.
  time.now += seconds(61);
  EXPECT_TRUE(recovery.on_page_lost(kShown, kStart, service_only).reload.has_value());
}

// Refused failures do not count as recoveries: a crash loop that was stopped does not
// push the next chance further away.
TEST(EngineRecovery, RefusedFailuresDoNotExtendTheWait) {
  FakeTime time;
  shell::EngineRecovery recovery("main", time.clock());
  const auto first = time.now;
  for (int i = 0; i < 3; ++i) recovery.on_page_lost(kShown, kStart, service_only);
  for (int i = 0; i < 20; ++i) {
    time.now += seconds(2);
    EXPECT_FALSE(recovery.on_page_lost(kShown, kStart, service_only).reload.has_value());
  }
  time.now = first + seconds(60);
  EXPECT_TRUE(recovery.on_page_lost(kShown, kStart, service_only).reload.has_value());
}

TEST(EngineRecovery, NamesItsWindow) {
  FakeTime time;
  shell::EngineRecovery recovery("side panel", time.clock());
  for (int i = 0; i < 3; ++i) recovery.on_page_lost("", kStart, service_only);
  const auto notice = recovery.on_page_lost("", kStart, service_only).notice;
  ASSERT_TRUE(notice.has_value());
  EXPECT_TRUE(notice->starts_with("window 'side panel': ")) << *notice;
}

// Reports at the given offsets (seconds); at which of them the user is asked.
std::vector<int> ended_at(const std::vector<double>& offsets) {
  FakeTime time;
  const auto origin = time.now;
  shell::HangWatch watch(time.clock());
  std::vector<int> ended;
  for (double offset : offsets) {
    time.now = origin + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(offset));
    if (watch.reported_unresponsive()) ended.push_back(static_cast<int>(offset));
  }
  return ended;
}

TEST(HangWatch, AsksOnceARendererHasStayedUnresponsiveForTheGracePeriod) {
  struct Case {
    const char* what;
    std::vector<double> reports;
    std::vector<int> ended;
  };
  const Case cases[] = {
      {"one report only", {0}, {}},
      {"reports for less than the grace period", {0, 3, 6, 9.9}, {}},
      {"reports every few seconds for ten", {0, 3, 6, 9, 10}, {10}},
      {"a report exactly at the grace period", {0, 10}, {10}},
      // After a quiet spell longer than the gap the renderer had answered: a new hang begins.
      {"a quiet spell in between", {0, 5, 21, 26, 30}, {}},
      {"the new hang lasts long enough", {0, 5, 21, 26, 31}, {31}},
      // Once asked, the watch starts over with the next report: asked again while it lasts.
      {"a hang that goes on after the question", {0, 10, 11, 15, 21}, {10, 21}},
  };
  for (const auto& c : cases) EXPECT_EQ(ended_at(c.reports), c.ended) << c.what;
}

TEST(HangWatch, TheRendererAnswersOnceTheReportsStopForLongerThanTheGap) {
  FakeTime time;
  shell::HangWatch watch(time.clock());
  EXPECT_TRUE(watch.answering()) << "nothing reported yet";
  watch.reported_unresponsive();
  for (int i = 0; i < 4; ++i) {
    time.now += seconds(5);
    EXPECT_FALSE(watch.answering()) << i;
    watch.reported_unresponsive();  // asked at 10 s; the reports go on
  }
  time.now += seconds(15);
  EXPECT_FALSE(watch.answering()) << "exactly the gap";
  time.now += milliseconds(1);
  EXPECT_TRUE(watch.answering());
}

TEST(HangWatch, ResetForgetsTheRunningHang) {
  FakeTime time;
  shell::HangWatch watch(time.clock());
  EXPECT_FALSE(watch.reported_unresponsive());
  time.now += seconds(8);
  watch.reset();  // e.g. the renderer exited and its page was loaded again
  time.now += seconds(4);
  EXPECT_FALSE(watch.reported_unresponsive()) << "12 s after the first report, but 0 s into this hang";
  time.now += seconds(10);
  EXPECT_TRUE(watch.reported_unresponsive());
}

}  // namespace
