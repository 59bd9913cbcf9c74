// A top-level load that failed because the network did (refused, reset, unreachable, a name
// that does not resolve, a time-out, no network at all) comes back by itself: the window shows
// a calm page of its own that says what is wrong, and the same address is tried again with
// back-off, at once when the system says the network changed, and at once when the user asks
// (the reload keys, the page's button). Nothing else is retried: an HTTP error status is the
// service's answer, a certificate error is not the network's to mend, and a navigation the
// navigation policy refused never started. A form (a POST) is never sent again by itself.
//
// The backends translate their engine's load events into these calls and load what they are
// told to, through the same navigation policy as every other load; the decisions are here so
// that both systems make the same ones. Not thread-safe: the backends call it from their event
// loop only.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "shell/backend/recovery.hpp"

namespace shell {

// Why a top-level load failed, as the backend reads its engine's error.
enum class LoadFailure {
  kConnectionRefused,
  kConnectionReset,
  kUnreachable,  // no route to the host, or the network is down
  kNameNotResolved,
  kTimedOut,
  kOffline,  // the system has no network at all
  kHttpStatus,
  kCertificate,
  kAuthentication,     // credentials for the service or a proxy are wanted
  kRefusedNavigation,  // the navigation policy stopped it (or another of the engine's policy refusals)
  kCancelled,
  kOther,
};

// Whether a failure is one a later attempt can mend: the network's.
bool is_network_failure(LoadFailure kind) noexcept;

// What the window shows after a failed load.
enum class FailedLoadPage {
  kEngine,     // the engine's own handling: not a network failure
  kRetrying,   // our page, "Trying again…": a GET is tried again by itself
  kNotResent,  // our page: a form is not sent again unless the user asks
};

// The plain words for what is wrong, for the page of our own.
std::string_view failure_words(LoadFailure kind) noexcept;

// A number in [0, 1) from the system's random generator, for the jitter; 0 (no jitter, never
// a shorter delay) when the generator fails.
double system_random_unit() noexcept;

class FailedLoadRetry {
 public:
  static constexpr std::chrono::milliseconds kFirstDelay{2000};
  static constexpr std::chrono::milliseconds kMaxDelay{60000};
  // Delays double from the first to the longest. Each is lengthened by up to this share of
  // itself, at random, so that clients that lost the service together do not come back
  // together, without passing the longest; at the longest the share is taken off instead.
  // No attempt comes sooner than the first delay after the one before.
  static constexpr double kJitter = 0.25;

  // A number in [0, 1): system_random_unit in the backends.
  using Random = std::function<double()>;

  FailedLoadRetry(MonotonicClock clock, Random random);

  // A top-level load of `address` failed. Returns what the window is to show; with kRetrying
  // the next attempt is due at next_attempt().
  FailedLoadPage on_load_failed(std::string_view address, LoadFailure kind, bool is_get);

  // A load of `address` began (one of ours or anyone's). Another address than the one
  // waiting means the user went elsewhere: the retry stops.
  void on_load_started(std::string_view address);
  // The top-level document loaded: the retry is over.
  void on_load_succeeded();

  // When the next attempt is due, if one is waiting and none is in flight.
  std::optional<std::chrono::steady_clock::time_point> next_attempt() const;
  // The backend's timer: the address to load now, when the attempt is due.
  std::optional<std::string> on_timer();
  // The system says the network changed: the address to load now, if one is waiting.
  std::optional<std::string> on_network_changed();
  // The user asks (a reload key, the page's button): the address to load now, if a failed
  // load is shown, a form's included (as a new load of its address).
  std::optional<std::string> on_user_retry();

  // Whether a failed load is shown (waiting for an attempt, or with one in flight).
  bool showing_failure() const noexcept { return address_.has_value(); }
  // The failed address and why, while a failure is shown.
  const std::optional<std::string>& address() const noexcept { return address_; }
  LoadFailure failure() const noexcept { return failure_; }

 private:
  std::optional<std::string> attempt_now();
  void schedule();

  MonotonicClock clock_;
  Random random_;
  std::optional<std::string> address_;  // the failed load shown, if any
  LoadFailure failure_ = LoadFailure::kOther;
  bool automatic_ = false;    // a GET: attempts are made without the user
  bool in_flight_ = false;    // an attempt of ours is loading
  std::size_t attempts_ = 0;  // automatic attempts made since the first failure
  std::chrono::steady_clock::time_point due_{};
};

}  // namespace shell
