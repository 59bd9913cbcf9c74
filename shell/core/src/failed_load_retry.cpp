#include "shell/backend/failed_load_retry.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "shell/backend/system_random.hpp"

namespace shell {

bool is_network_failure(LoadFailure kind) noexcept {
  switch (kind) {
    case LoadFailure::kConnectionRefused:
    case LoadFailure::kConnectionReset:
    case LoadFailure::kUnreachable:
    case LoadFailure::kNameNotResolved:
    case LoadFailure::kTimedOut:
    case LoadFailure::kOffline:
      return true;
    case LoadFailure::kHttpStatus:
    case LoadFailure::kCertificate:
    case LoadFailure::kAuthentication:
    case LoadFailure::kRefusedNavigation:
    case LoadFailure::kCancelled:
    case LoadFailure::kOther:
      break;
  }
  return false;
}

std::string_view failure_words(LoadFailure kind) noexcept {
  switch (kind) {
    case LoadFailure::kConnectionRefused:
      return "Quillory's service is not answering right now.";
    case LoadFailure::kConnectionReset:
      return "The connection to Quillory was lost.";
    case LoadFailure::kUnreachable:
      return "Your network cannot reach Quillory right now.";
    case LoadFailure::kNameNotResolved:
      return "Quillory's address could not be found. Check that you are connected to the internet.";
    case LoadFailure::kTimedOut:
      return "Quillory took too long to answer.";
    case LoadFailure::kOffline:
      return "You are not connected to the internet.";
    default:
      break;  // not the network's: the engine's own page tells of it
  }
  return "Quillory could not be reached.";
}

double system_random_unit() noexcept {
  std::array<std::uint8_t, 4> bytes{};
  if (!detail::fill_system_random(bytes)) return 0.0;
  const std::uint32_t value = (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
                              (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
  return static_cast<double>(value) / 4294967296.0;
}

FailedLoadRetry::FailedLoadRetry(MonotonicClock clock, Random random)
    : clock_(std::move(clock)), random_(std::move(random)) {}

FailedLoadPage FailedLoadRetry::on_load_failed(std::string_view address, LoadFailure kind, bool is_get) {
  const bool ours = in_flight_ && address_ && *address_ == address;
  in_flight_ = false;
  if (!is_network_failure(kind)) {
    address_.reset();
    return FailedLoadPage::kEngine;
  }
  if (ours && automatic_) {
    ++attempts_;
  } else {
    attempts_ = 0;
  }
  address_ = std::string(address);
  failure_ = kind;
  automatic_ = is_get;
  if (automatic_) schedule();
  return automatic_ ? FailedLoadPage::kRetrying : FailedLoadPage::kNotResent;
}

void FailedLoadRetry::schedule() {
  using std::chrono::milliseconds;
  // 2 s, 4 s, 8 s ... up to the longest; the shift stops well before it could overflow.
  const auto doublings = std::min<std::size_t>(attempts_, 16);
  const milliseconds base = std::min(kFirstDelay * (std::int64_t{1} << doublings), kMaxDelay);
  const double r = std::clamp(random_ ? random_() : 0.0, 0.0, 1.0);
  const auto share = milliseconds(static_cast<std::int64_t>(static_cast<double>(base.count()) * kJitter * r));
  milliseconds delay = base + share;
  if (delay > kMaxDelay) delay = kMaxDelay - share;
  due_ = clock_() + delay;
}

void FailedLoadRetry::on_load_started(std::string_view address) {
  if (!address_) return;
  if (*address_ != address) {
    address_.reset();  // the user went elsewhere
    in_flight_ = false;
    return;
  }
  in_flight_ = true;  // ours, or the engine's reload of it: an attempt either way
}

void FailedLoadRetry::on_load_succeeded() {
  address_.reset();
  in_flight_ = false;
  attempts_ = 0;
}

std::optional<std::chrono::steady_clock::time_point> FailedLoadRetry::next_attempt() const {
  if (!address_ || !automatic_ || in_flight_) return std::nullopt;
  return due_;
}

std::optional<std::string> FailedLoadRetry::on_timer() {
  const auto due = next_attempt();
  if (!due || clock_() < *due) return std::nullopt;
  return attempt_now();
}

std::optional<std::string> FailedLoadRetry::on_network_changed() {
  if (!next_attempt()) return std::nullopt;
  return attempt_now();
}

std::optional<std::string> FailedLoadRetry::on_user_retry() {
  if (!address_ || in_flight_) return std::nullopt;
  return attempt_now();
}

std::optional<std::string> FailedLoadRetry::attempt_now() {
  in_flight_ = true;
  return address_;
}

}  // namespace shell
