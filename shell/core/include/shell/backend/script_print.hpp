// Printing the page's script asks for (window.print()): one print dialog at once, then a wait
// that doubles with each further one (2 s up to 32 s), counted from when the last dialog closed,
// so that a page printing in a loop cannot keep a modal dialog in front of the user. A print
// the user asks for (the print key) never passes through here, and the user's own input on the
// page lets the page's next print through at once, as a click on the page's own print button
// would mean it.
#pragma once

#include <chrono>
#include <optional>

#include "shell/backend/recovery.hpp"  // MonotonicClock

namespace shell {

// One per web view. Not thread-safe: the backends call it from their event loop only.
class ScriptPrintThrottle {
 public:
  static constexpr std::chrono::seconds kFirstWait{2};
  static constexpr std::chrono::seconds kLongestWait{32};
  // A page that has not printed by script for this long starts afresh.
  static constexpr std::chrono::seconds kQuiet{60};

  explicit ScriptPrintThrottle(MonotonicClock clock);

  // The page's script asks for the print dialog: whether it opens now (otherwise the request
  // is dropped, as if the dialog had been cancelled).
  bool script_asks();
  // The print dialog that script_asks let through has closed: the wait runs from now.
  void dialog_closed();
  // The user clicked or typed on the page: the page's next print is theirs.
  void user_acted() noexcept { user_acted_ = true; }

 private:
  MonotonicClock clock_;
  std::optional<std::chrono::steady_clock::time_point> last_;  // the last dialog let through, or its close
  std::chrono::steady_clock::duration wait_ = kFirstWait;      // before the next one may open
  bool user_acted_ = false;
};

}  // namespace shell
