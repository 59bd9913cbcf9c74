// The web process behind a view: loaded again after a crash, a hang noticed (by the engine
// or by the page ping) and put to the user.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace shell::gtk {

// recovery.cpp: after a crashed web process the view loads its page (or the start address)
// again, within the core's limits; for a hung one the user is asked first.
void watch_for_recovery(WebKitWebView* view, const std::string& start_address);
// The question about a hung page: Enter gives its default, Wait, and only Reload loads the
// page again (closing the dialog waits too), so that nothing typed is lost by accident.
enum HangAnswer : int { kHangWait = 1, kHangReload = 2 };
inline constexpr int kHangQuestionDefault = kHangWait;
bool hang_answer_reloads(int response) noexcept;

// The question about a hang for the page ping: shown unless it is up already; closed when
// the page answers again.
void ask_about_hang_unless_asked(WebKitWebView* view);
void close_hang_question(WebKitWebView* view);

// page_ping.cpp: while the view's window is shown, the page is pinged (the core's PagePing),
// and one unanswered for the grace period asks the question above.
void ping_page_while_shown(WebKitWebView* view);
// A ping unanswered for the grace period: the page's process is hung even if the engine
// has not noticed.
bool page_ping_overdue(WebKitWebView* view) noexcept;
// The user answered the question (Wait, or closed it): the next no sooner than a grace period.
void page_question_answered(WebKitWebView* view);

}  // namespace shell::gtk
