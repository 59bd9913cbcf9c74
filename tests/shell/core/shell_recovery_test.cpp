#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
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

// Admits the service's two hosts only, as the client's navigation policy does.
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

// A page ping's life as steps at offsets (seconds): "show", "hide", "due" (what is due
// then), "answer N" (ping N answered), "wait" (the question closed with Wait), "dialog" (the
// page opened a dialog of its own), "reset" (the page's process replaced). The trace names
// what happened: "ping N" sent, "ask", "closes" (an answer that ends the question), and
// "next S" (what next_due says, in seconds; "-" for none) after each step listed as "next".
std::string ping_trace(const std::vector<std::pair<double, std::string>>& steps) {
  FakeTime time;
  const auto origin = time.now;
  shell::PagePing ping(time.clock());
  std::ostringstream trace;
  for (const auto& [offset, step] : steps) {
    time.now = origin + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(offset));
    if (step == "show" || step == "hide") {
      ping.set_shown(step == "show");
    } else if (step == "due") {
      switch (ping.due()) {
        case shell::PagePing::Action::kPing:
          trace << "ping " << *ping.in_flight() << "; ";
          break;
        case shell::PagePing::Action::kAsk:
          trace << "ask; ";
          break;
        case shell::PagePing::Action::kNone:
          break;
      }
    } else if (step.starts_with("answer ")) {
      if (ping.answered(std::stoull(step.substr(7)))) trace << "closes; ";
    } else if (step == "wait") {
      ping.question_closed();
    } else if (step == "dialog") {
      ping.page_dialog_opened();
    } else if (step == "reset") {
      ping.reset();
    } else if (step == "next") {
      const auto next = ping.next_due();
      trace << "next ";
      if (next) {
        trace << static_cast<double>(next->count()) / 1000;
      } else {
        trace << "-";
      }
      trace << "; ";
    } else {
      ADD_FAILURE() << "no such step: " << step;
    }
  }
  return trace.str();
}

TEST(PagePing, PingsWhileShownOneAtATimeAndAsksAfterTheGracePeriod) {
  struct Case {
    const char* what;
    std::vector<std::pair<double, std::string>> steps;
    std::string trace;
  };
  const Case cases[] = {
      {"nothing before the window is shown", {{0, "due"}, {0, "next"}, {60, "due"}}, "next -; "},
      {"a page that answers is pinged every interval after its answer",
       {{-5, "show"},
        {0, "due"},
        {0.2, "answer 1"},
        {0.2, "next"},
        {5.1, "due"},
        {5.2, "due"},
        {5.3, "next"},
        {6, "answer 2"},
        {11, "due"}},
       "ping 1; next 5; ping 2; next 9.9; ping 3; "},
      {"never a second ping behind an unanswered one",
       {{-5, "show"}, {0, "due"}, {5, "due"}, {6, "due"}, {9.9, "due"}, {9.9, "next"}},
       "ping 1; next 0.1; "},
      {"unanswered for the grace period: asked once, then nothing until an answer",
       {{-5, "show"}, {0, "due"}, {9.999, "due"}, {10, "due"}, {10, "next"}, {30, "due"}},
       "ping 1; ask; next -; "},
      {"the answer while asked ends the question; pings go on from it",
       {{-5, "show"}, {0, "due"}, {10, "due"}, {12, "answer 1"}, {16.9, "due"}, {17, "due"}},
       "ping 1; ask; closes; ping 2; "},
      {"after Wait asked again only a grace period later",
       {{-5, "show"}, {0, "due"}, {10, "due"}, {14, "wait"}, {14, "next"}, {23.9, "due"}, {24, "due"}},
       "ping 1; ask; next 10; ask; "},
      {"Wait when not asked changes nothing",
       {{-5, "show"}, {0, "due"}, {4, "wait"}, {10, "due"}},
       "ping 1; ask; "},
      {"an answer after Wait stops the next question",
       {{-5, "show"}, {0, "due"}, {10, "due"}, {14, "wait"}, {15, "answer 1"}, {24, "due"}, {30, "due"}},
       "ping 1; ask; ping 2; "},
      {"the first ping an interval after shown, none while hidden",
       {{-5, "show"},
        {-0.1, "due"},
        {0, "due"},
        {1, "answer 1"},
        {2, "hide"},
        {2, "next"},
        {20, "due"},
        {30, "show"},
        {30, "next"},
        {34.9, "due"},
        {35, "due"}},
       "ping 1; next -; next 5; ping 2; "},
      {"time hidden does not count for a ping in flight",
       {{-5, "show"}, {0, "due"}, {8, "hide"}, {20, "due"}, {30, "show"}, {39.9, "due"}, {40, "due"}},
       "ping 1; ask; "},
      {"showing an already shown window changes nothing",
       {{-5, "show"}, {0, "due"}, {8, "show"}, {10, "due"}},
       "ping 1; ask; "},
      {"an answer from before a reset is ignored",
       {{-5, "show"}, {0, "due"}, {3, "reset"}, {4, "answer 1"}, {7.9, "due"}, {8, "due"}, {9, "answer 2"}},
       "ping 1; ping 2; "},
      {"a reset ends the question's hang",
       {{-5, "show"}, {0, "due"}, {10, "due"}, {11, "reset"}, {11, "next"}, {16, "due"}},
       "ping 1; ask; next 5; ping 2; "},
      {"an unknown answer changes nothing",
       {{-5, "show"}, {0, "due"}, {1, "answer 7"}, {10, "due"}},
       "ping 1; ask; "},
      {"a page's own dialog: its ping is not timed",
       {{-5, "show"}, {0, "due"}, {1, "dialog"}, {1, "next"}, {60, "due"}, {61, "answer 1"}, {66, "due"}},
       "ping 1; next -; ping 2; "},
      {"a dialog open before the ping: it is not timed either",
       {{-5, "show"},
        {0, "due"},
        {1, "answer 1"},
        {2, "dialog"},
        {6, "due"},
        {6, "next"},
        {60, "due"},
        {61, "answer 2"},
        {66, "due"},
        {76, "due"}},
       "ping 1; ping 2; next -; ping 3; ask; "},
      {"a dialog over before the next answer excuses nothing after it",
       {{-5, "show"}, {0, "due"}, {1, "dialog"}, {2, "answer 1"}, {7, "due"}, {17, "due"}},
       "ping 1; ping 2; ask; "},
  };
  for (const auto& c : cases) EXPECT_EQ(ping_trace(c.steps), c.trace) << c.what;
}

TEST(PagePing, OverdueOnceTheGracePeriodHasPassedUnanswered) {
  FakeTime time;
  shell::PagePing ping(time.clock());
  ping.set_shown(true);
  EXPECT_FALSE(ping.overdue()) << "no ping yet";
  time.now += seconds(5);
  ASSERT_EQ(ping.due(), shell::PagePing::Action::kPing);
  time.now += seconds(10) - milliseconds(1);
  EXPECT_FALSE(ping.overdue());
  time.now += milliseconds(1);
  EXPECT_TRUE(ping.overdue()) << "due to be asked, not asked yet";
  ASSERT_EQ(ping.due(), shell::PagePing::Action::kAsk);
  EXPECT_TRUE(ping.overdue()) << "being asked";
  ping.question_closed();
  EXPECT_FALSE(ping.overdue()) << "after Wait, until the next grace period is over";
  time.now += seconds(10);
  EXPECT_TRUE(ping.overdue());
  ping.set_shown(false);
  EXPECT_FALSE(ping.overdue()) << "hidden: not timed";
  ping.set_shown(true);
  ping.page_dialog_opened();
  time.now += seconds(20);
  EXPECT_FALSE(ping.overdue()) << "the page's own dialog";
  EXPECT_FALSE(ping.answered(1)) << "answered while nobody is being asked";
  EXPECT_FALSE(ping.in_flight().has_value());
}

}  // namespace
