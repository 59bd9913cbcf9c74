#include "shell/backend/recovery.hpp"

#include <utility>

namespace shell {

EngineRecovery::EngineRecovery(std::string window_label, MonotonicClock clock)
    : label_(std::move(window_label)), clock_(std::move(clock)) {}

RecoveryDecision EngineRecovery::on_page_lost(std::string_view shown, std::string_view start,
                                              const Admits& admits) {
  const auto now = clock_();
  // A sliding period: recoveries older than it no longer count.
  while (!recent_.empty() && now - recent_.front() >= kPeriod) recent_.pop_front();

  RecoveryDecision decision;
  if (recent_.size() >= kMaxRecoveries) {
    if (!stopped_) {
      stopped_ = true;
      decision.notice = "window '" + label_ + "': its web view's engine failed more than " +
                        std::to_string(kMaxRecoveries) + " times within " + std::to_string(kPeriod.count()) +
                        " s; the page is not loaded again";
    }
    return decision;
  }
  stopped_ = false;
  recent_.push_back(now);
  // The address goes to the navigation handler again when it is loaded; asking here only
  // picks between the page and the start address.
  const bool keep = !shown.empty() && admits && admits(shown);
  decision.reload = std::string(keep ? shown : start);
  return decision;
}

bool HangWatch::reported_unresponsive() {
  const auto now = clock_();
  if (!since_ || now - last_ > kQuietGap) since_ = now;
  last_ = now;
  if (now - *since_ < kHangGrace) return false;
  since_.reset();
  return true;
}

bool HangWatch::answering() const {
  return last_ == std::chrono::steady_clock::time_point{} || clock_() - last_ > kQuietGap;
}

}  // namespace shell
