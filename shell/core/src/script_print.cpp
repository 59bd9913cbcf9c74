#include "shell/backend/script_print.hpp"

#include <algorithm>
#include <utility>

namespace shell {

ScriptPrintThrottle::ScriptPrintThrottle(MonotonicClock clock) : clock_(std::move(clock)) {}

bool ScriptPrintThrottle::script_asks() {
  const auto now = clock_();
  const bool fresh = !last_ || now - *last_ >= kQuiet || user_acted_;
  if (fresh) {
    wait_ = kFirstWait;
  } else if (now - *last_ < wait_) {
    return false;
  } else {
    wait_ = std::min<std::chrono::steady_clock::duration>(wait_ * 2, kLongestWait);
  }
  user_acted_ = false;
  last_ = now;
  return true;
}

void ScriptPrintThrottle::dialog_closed() {
  if (last_) last_ = clock_();
}

}  // namespace shell
