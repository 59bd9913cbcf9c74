#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/backend/failed_load_retry.hpp"

namespace {

using shell::FailedLoadPage;
using shell::FailedLoadRetry;
using shell::LoadFailure;
using std::chrono::milliseconds;
using std::chrono::seconds;
using Clock = std::chrono::steady_clock;

constexpr const char* kInbox = "https://www.quillory.app/inbox";

// A clock the test moves by hand, and a random source it sets.
struct FailedLoadRetryTest : ::testing::Test {
  Clock::time_point now{seconds(1000)};
  double random = 0.0;
  FailedLoadRetry retry{[this] { return now; }, [this] { return random; }};

  milliseconds until_due() const {
    const auto due = retry.next_attempt();
    return due ? std::chrono::duration_cast<milliseconds>(*due - now) : milliseconds(-1);
  }
  // Waits for the next automatic attempt and lets it fail as the network does.
  milliseconds attempt_and_fail() {
    const milliseconds wait = until_due();
    now += wait;
    EXPECT_EQ(retry.on_timer(), std::optional<std::string>(kInbox));
    retry.on_load_started(kInbox);
    EXPECT_EQ(retry.on_load_failed(kInbox, LoadFailure::kConnectionRefused, true), FailedLoadPage::kRetrying);
    return wait;
  }
};

TEST(LoadFailure, OnlyTheNetworksFailuresAreRetried) {
  const struct {
    LoadFailure kind;
    bool retried;
  } cases[] = {
      {LoadFailure::kConnectionRefused, true},
      {LoadFailure::kConnectionReset, true},
      {LoadFailure::kUnreachable, true},
      {LoadFailure::kNameNotResolved, true},
      {LoadFailure::kTimedOut, true},
      {LoadFailure::kOffline, true},
      {LoadFailure::kHttpStatus, false},
      {LoadFailure::kCertificate, false},
      {LoadFailure::kRefusedNavigation, false},
      {LoadFailure::kCancelled, false},
      {LoadFailure::kOther, false},
  };
  for (const auto& c : cases) {
    FailedLoadRetry retry([] { return Clock::time_point{}; }, [] { return 0.0; });
    const auto page = retry.on_load_failed(kInbox, c.kind, true);
    EXPECT_EQ(page, c.retried ? FailedLoadPage::kRetrying : FailedLoadPage::kEngine)
        << static_cast<int>(c.kind);
    EXPECT_EQ(retry.next_attempt().has_value(), c.retried) << static_cast<int>(c.kind);
    EXPECT_EQ(shell::is_network_failure(c.kind), c.retried);
  }
}

TEST(LoadFailure, EachNetworkFailureHasWordsOfItsOwn) {
  const LoadFailure network[] = {LoadFailure::kConnectionRefused, LoadFailure::kConnectionReset,
                                 LoadFailure::kUnreachable,       LoadFailure::kNameNotResolved,
                                 LoadFailure::kTimedOut,          LoadFailure::kOffline};
  std::vector<std::string_view> seen;
  for (const auto kind : network) {
    const auto words = shell::failure_words(kind);
    EXPECT_NE(words, shell::failure_words(LoadFailure::kOther)) << static_cast<int>(kind);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), words), 0) << words;
    seen.push_back(words);
  }
}

TEST_F(FailedLoadRetryTest, BacksOffFromTwoSecondsDoublingToAMinute) {
  EXPECT_EQ(retry.on_load_failed(kInbox, LoadFailure::kNameNotResolved, true), FailedLoadPage::kRetrying);
  EXPECT_EQ(until_due(), milliseconds(2000));
  // Not before it is due.
  now += milliseconds(1999);
  EXPECT_EQ(retry.on_timer(), std::nullopt);
  now -= milliseconds(1999);
  std::vector<long long> waits;
  waits.reserve(8);
  for (int i = 0; i < 8; ++i) waits.push_back(attempt_and_fail().count());
  EXPECT_EQ(waits, (std::vector<long long>{2000, 4000, 8000, 16000, 32000, 60000, 60000, 60000}));
}

TEST_F(FailedLoadRetryTest, JitterLengthensADelayButNeverPastTheLongestNorBelowTheFirst) {
  random = 0.999;
  retry.on_load_failed(kInbox, LoadFailure::kTimedOut, true);
  EXPECT_EQ(until_due(), milliseconds(2499));  // 2 s and a quarter of it at most
  std::vector<long long> waits;
  waits.reserve(7);
  for (int i = 0; i < 7; ++i) waits.push_back(attempt_and_fail().count());
  // 2 s to 32 s each lengthened by 24.975 %; at 60 s the same share is taken off instead.
  EXPECT_EQ(waits, (std::vector<long long>{2499, 4999, 9998, 19996, 39992, 45015, 45015}));
  for (const long long wait : waits) {
    EXPECT_GE(wait, 2000);
    EXPECT_LE(wait, 60000);
  }
}

TEST_F(FailedLoadRetryTest, ANetworkChangeOrTheUserRetriesAtOnceWithOneLoadInFlight) {
  retry.on_load_failed(kInbox, LoadFailure::kOffline, true);
  EXPECT_EQ(retry.on_network_changed(), std::optional<std::string>(kInbox));
  retry.on_load_started(kInbox);
  // One attempt is loading: nothing asks for another.
  EXPECT_EQ(retry.next_attempt(), std::nullopt);
  EXPECT_EQ(retry.on_network_changed(), std::nullopt);
  EXPECT_EQ(retry.on_user_retry(), std::nullopt);
  now += seconds(120);
  EXPECT_EQ(retry.on_timer(), std::nullopt);
  // It failed: the schedule goes on from the next step.
  retry.on_load_failed(kInbox, LoadFailure::kOffline, true);
  EXPECT_EQ(until_due(), milliseconds(4000));
  EXPECT_EQ(retry.on_user_retry(), std::optional<std::string>(kInbox));
}

TEST_F(FailedLoadRetryTest, TheEnginesOwnReloadOfTheAddressIsTheAttempt) {
  retry.on_load_failed(kInbox, LoadFailure::kConnectionReset, true);
  retry.on_load_started(kInbox);  // F5 handled by the engine, say
  EXPECT_EQ(retry.on_user_retry(), std::nullopt);
  EXPECT_TRUE(retry.showing_failure());
}

TEST_F(FailedLoadRetryTest, ASuccessOrAnotherAddressEndsTheRetry) {
  retry.on_load_failed(kInbox, LoadFailure::kConnectionRefused, true);
  retry.on_load_started(kInbox);
  retry.on_load_succeeded();
  EXPECT_FALSE(retry.showing_failure());
  EXPECT_EQ(retry.on_user_retry(), std::nullopt);

  retry.on_load_failed(kInbox, LoadFailure::kConnectionRefused, true);
  retry.on_load_started("https://www.quillory.app/settings");
  EXPECT_FALSE(retry.showing_failure());
  now += seconds(120);
  EXPECT_EQ(retry.on_timer(), std::nullopt);
  EXPECT_EQ(retry.on_network_changed(), std::nullopt);
}

TEST_F(FailedLoadRetryTest, AFormIsNotSentAgainByItselfOnlyWhenTheUserAsks) {
  EXPECT_EQ(retry.on_load_failed(kInbox, LoadFailure::kConnectionRefused, false), FailedLoadPage::kNotResent);
  EXPECT_EQ(retry.next_attempt(), std::nullopt);
  now += seconds(600);
  EXPECT_EQ(retry.on_timer(), std::nullopt);
  EXPECT_EQ(retry.on_network_changed(), std::nullopt);
  EXPECT_EQ(retry.on_user_retry(), std::optional<std::string>(kInbox));
}

TEST_F(FailedLoadRetryTest, AFailureThatIsNotTheNetworksEndsTheRetry) {
  retry.on_load_failed(kInbox, LoadFailure::kConnectionRefused, true);
  now += seconds(2);
  ASSERT_TRUE(retry.on_timer());
  retry.on_load_started(kInbox);
  // The service answered, with a certificate the engine refused: not the network's to mend.
  EXPECT_EQ(retry.on_load_failed(kInbox, LoadFailure::kCertificate, true), FailedLoadPage::kEngine);
  EXPECT_FALSE(retry.showing_failure());
  EXPECT_EQ(retry.on_network_changed(), std::nullopt);
}

TEST_F(FailedLoadRetryTest, AFailureElsewhereStartsTheScheduleAfresh) {
  retry.on_load_failed(kInbox, LoadFailure::kConnectionRefused, true);
  attempt_and_fail();
  attempt_and_fail();
  EXPECT_EQ(until_due(), milliseconds(8000));
  retry.on_load_started("https://quillory.app/other");
  retry.on_load_failed("https://quillory.app/other", LoadFailure::kConnectionRefused, true);
  EXPECT_EQ(until_due(), milliseconds(2000));
  EXPECT_EQ(retry.address(), std::optional<std::string>("https://quillory.app/other"));
}

}  // namespace
