// What a window does when the engine behind its web view fails: a renderer that crashed, was
// killed for its memory or hangs, or (on Windows) a browser process that is gone. The page
// comes back by a new load, as a browser would do it, never by a page of our own; and a page
// that keeps taking its engine down is not loaded again and again.
//
// The backends translate their engine's reports into these calls; the decisions are here so
// that both systems make the same ones.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace shell {

using MonotonicClock = std::function<std::chrono::steady_clock::time_point()>;

// The answer to one failure of a window's engine.
struct RecoveryDecision {
  // The address to load, when the window recovers; empty when it is left as the engine shows it.
  std::optional<std::string> reload;
  // One line for the standard error stream, written when the window stops recovering.
  std::optional<std::string> notice;
};

// One per web view. Not thread-safe: the backends call it from their event loop only.
class EngineRecovery {
 public:
  // At most this many recoveries within any period of this length.
  static constexpr std::size_t kMaxRecoveries = 3;
  static constexpr std::chrono::seconds kPeriod{60};

  // Whether the window's navigation handler admits an address (the address as the engine
  // reports it; one that does not parse is not admitted).
  using Admits = std::function<bool(std::string_view address)>;

  EngineRecovery(std::string window_label, MonotonicClock clock);

  // The engine lost the page. `shown` is the address the window showed (empty when the
  // engine no longer knows it, or when the whole web view had to be made again): it is
  // loaded again if the handler still admits it, otherwise `start` is. Past the limit
  // nothing is loaded, and the first refusal after a recovery carries the notice.
  RecoveryDecision on_page_lost(std::string_view shown, std::string_view start, const Admits& admits);

 private:
  std::string label_;
  MonotonicClock clock_;
  std::deque<std::chrono::steady_clock::time_point> recent_;  // recoveries within the period
  bool stopped_ = false;                                      // the last failure was refused (and said so)
};

// How long a renderer may stay unresponsive before the user is asked whether to wait for it
// or reload the page (which would lose what they typed and have not sent).
inline constexpr std::chrono::seconds kHangGrace{10};

// The question's words, the same on both systems (UTF-8); each backend marks the buttons'
// access keys its own way. Wait is the default answer.
inline constexpr char kHangQuestionTitle[] = "Quillory isn't responding";
inline constexpr char kHangQuestionText[] =
    "The page has stopped answering. You can wait for it, or reload it (anything you typed and have not "
    "sent yet would be lost).";
inline constexpr char kHangReloadButton[] = "Reload";
inline constexpr char kHangWaitButton[] = "Wait";

// For an engine that repeats its report while a renderer stays unresponsive (WebView2 does,
// every few seconds) and says nothing when it answers again: one run of reports, each
// within `kQuietGap` of the one before, is one hang; the user is asked once it has lasted the
// grace period, and again after each further grace period while it lasts. A longer silence
// means the renderer answered in between.
class HangWatch {
 public:
  static constexpr std::chrono::seconds kQuietGap{15};

  explicit HangWatch(MonotonicClock clock) : clock_(std::move(clock)) {}

  // The renderer was reported unresponsive; true when the hang has lasted the grace period
  // and the user is to be asked now (the watch then starts over).
  bool reported_unresponsive();

  // Whether the reports have stopped for longer than the quiet gap: the renderer answers
  // again (and a question about it is to go). True before any report.
  bool answering() const;

  // The renderer is gone or was replaced: whatever hang was running is over.
  void reset() noexcept { since_.reset(); }

 private:
  MonotonicClock clock_;
  std::optional<std::chrono::steady_clock::time_point> since_;  // first report of this hang
  std::chrono::steady_clock::time_point last_{};
};

}  // namespace shell
