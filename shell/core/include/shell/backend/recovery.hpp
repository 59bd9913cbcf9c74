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
#include <cstdint>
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

  // Whether the window's navigation policy admits an address (the address as the engine
  // reports it; one that does not parse is not admitted).
  using Admits = std::function<bool(std::string_view address)>;

  EngineRecovery(std::string window_label, MonotonicClock clock);

  // The engine lost the page. `shown` is the address the window showed (empty when the
  // engine no longer knows it, or when the whole web view had to be made again): it is
  // loaded again if the policy still admits it, otherwise `start` is. Past the limit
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

// For an engine that notices a hang only when input goes unanswered (a page the user only
// watches says nothing): while the window is shown, the page is asked for a trivial answer
// (a ping) `kInterval` after it was shown and after each answer, one at a time, never
// another behind an unanswered one. A ping unanswered for the grace period is a hang: the user is asked, and
// after their Wait asked again no sooner than another grace period while it lasts. Its
// answer means the page answers again (a question about it is to go). Time while the window
// is minimised or hidden does not count: no ping goes then, and the one in flight is timed
// afresh once the window is shown again. While the page shows a dialog of its own (an alert,
// a confirmation) its thread waits for the user, as the engines' own watch allows: no ping is
// timed until one is answered again (which its thread does only once the dialog is closed).
class PagePing {
 public:
  static constexpr std::chrono::seconds kInterval{5};

  enum class Action { kNone, kPing, kAsk };

  explicit PagePing(MonotonicClock clock) : clock_(std::move(clock)) {}

  // The window was shown (and not minimised), or minimised or hidden.
  void set_shown(bool shown);
  // What is due now: kPing (the backend sends the ping `in_flight()` names), kAsk (the user
  // is to be asked about the hang, unless already asked by the engine's own watch) or nothing.
  Action due();
  // How long until `due` has something to do; none while nothing will be (hidden, or the
  // user being asked).
  std::optional<std::chrono::milliseconds> next_due() const;
  // The ping sent last, while it is unanswered.
  std::optional<std::uint64_t> in_flight() const noexcept { return in_flight_; }
  // Whether the ping in flight has been unanswered for the grace period (the page is hung).
  bool overdue() const;

  // The answer to a ping came (an error the engine reports from the page counts: the page's
  // thread answered). True when the user was being asked and the question is to go. An
  // answer to an earlier ping (one of a page since replaced) is ignored.
  bool answered(std::uint64_t ping);
  // The question was answered with Wait (or closed): the next one no sooner than a grace
  // period from now.
  void question_closed();
  // The page opened a dialog of its own: no ping is timed until the next answer.
  void page_dialog_opened() noexcept { in_dialog_ = true; }
  // The page's process was ended or replaced: the ping in flight will never be answered.
  void reset();

 private:
  using TimePoint = std::chrono::steady_clock::time_point;
  MonotonicClock clock_;
  bool shown_ = false;
  bool asking_ = false;     // the user is being asked about this hang
  bool in_dialog_ = false;  // the page showed a dialog of its own since the last answer
  std::uint64_t sent_ = 0;
  std::optional<std::uint64_t> in_flight_;
  TimePoint next_ping_{};  // when the next ping goes (no ping in flight)
  TimePoint ask_at_{};     // when the user is asked (a ping in flight)
};

}  // namespace shell
