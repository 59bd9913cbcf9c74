#include "shell/backend/recovery.hpp"

#include <algorithm>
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
  // The address goes to the navigation policy again when it is loaded; asking here only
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

void PagePing::set_shown(bool shown) {
  if (shown == shown_) return;
  shown_ = shown;
  if (!shown) return;
  // On screen: the first ping an interval from now (the page has just been shown, or is
  // busy coming back), or the one in flight given its whole grace period from now.
  const auto now = clock_();
  if (in_flight_) {
    ask_at_ = now + kHangGrace;
  } else {
    next_ping_ = now + kInterval;
  }
}

PagePing::Action PagePing::due() {
  if (!shown_ || asking_) return Action::kNone;
  const auto now = clock_();
  if (in_flight_) {
    if (in_dialog_ || now < ask_at_) return Action::kNone;
    asking_ = true;
    return Action::kAsk;
  }
  if (now < next_ping_) return Action::kNone;
  in_flight_ = ++sent_;
  ask_at_ = now + kHangGrace;
  return Action::kPing;
}

std::optional<std::chrono::milliseconds> PagePing::next_due() const {
  if (!shown_ || asking_ || (in_flight_ && in_dialog_)) return std::nullopt;
  const auto left = (in_flight_ ? ask_at_ : next_ping_) - clock_();
  // Rounded up: a timer that fires early would find nothing due and wait again.
  return std::max(std::chrono::ceil<std::chrono::milliseconds>(left), std::chrono::milliseconds(0));
}

bool PagePing::overdue() const {
  return in_flight_ && !in_dialog_ && (asking_ || (shown_ && clock_() >= ask_at_));
}

bool PagePing::answered(std::uint64_t ping) {
  if (!in_flight_ || *in_flight_ != ping) return false;
  in_flight_.reset();
  in_dialog_ = false;
  next_ping_ = clock_() + kInterval;
  return std::exchange(asking_, false);
}

void PagePing::question_closed() {
  if (!asking_) return;
  asking_ = false;
  if (in_flight_) ask_at_ = clock_() + kHangGrace;
}

void PagePing::reset() {
  in_flight_.reset();
  asking_ = in_dialog_ = false;
  next_ping_ = clock_() + kInterval;
}

}  // namespace shell
