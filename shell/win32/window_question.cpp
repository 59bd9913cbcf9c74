// The client's own questions to the user ("<host> wants to download several files"), the
// counterpart of the Linux client's permission prompt: a task dialog on the window with Deny
// (the default) and Allow, one at a time, each put out of the runtime's event from the
// window's own message. The words are the core's (permission_prompt_text). The window
// manager's close while a question is shown closes the window as any close does: the
// question goes with it and counts as Deny.
#include <iterator>

#include "base/check.hpp"
#include "win32/backend.hpp"
#include "win32/support/task_dialog.hpp"
#include "win32/support/utf16.hpp"

namespace shell::win32 {
namespace {

constexpr int kAllowButton = 100;
constexpr int kDenyButton = 101;

// The user's answer: true for Allow. Without task dialogs (no common controls 6) nobody can be
// asked, and the answer is Deny.
bool user_allows(HWND window, const std::string& question) {
  const auto task_dialog = task_dialog_function();
  if (task_dialog == nullptr) {
    report("nobody could be asked \u201c" + question + "\u201d (there are no task dialogs): denied");
    return false;
  }
  const auto text = to_utf16(question);
  const auto allow = to_utf16("&Allow"), deny = to_utf16("&Deny");
  CHECK(text && allow && deny, "the question's words are well-formed UTF-8");
  const TASKDIALOG_BUTTON buttons[] = {{kDenyButton, deny->c_str()}, {kAllowButton, allow->c_str()}};
  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof config;
  config.hwndParent = window;
  config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
  config.pszWindowTitle = text->c_str();  // what the user (and a test) finds it by
  config.pszMainIcon = TD_WARNING_ICON;
  config.pszMainInstruction = text->c_str();
  config.cButtons = static_cast<UINT>(std::size(buttons));
  config.pButtons = buttons;
  config.nDefaultButton = kDenyButton;
  int pressed = 0;
  if (FAILED(task_dialog(&config, &pressed, nullptr, nullptr))) return false;
  return pressed == kAllowButton;
}

}  // namespace

void put_own_question(WindowRecord& record, HWND window, OwnQuestion question) {
  record.questions.push_back(std::move(question));
  if (!record.questioning && !PostMessageW(window, kAskOwnQuestionMessage, 0, 0)) {
    OwnQuestion lost = std::move(record.questions.back());
    record.questions.pop_back();
    lost.answer(false);
  }
}

void ask_own_question(HWND window) {
  auto* record = reinterpret_cast<WindowRecord*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (record == nullptr || record->questioning || record->questions.empty()) return;
  OwnQuestion question = std::move(record->questions.front());
  record->questions.pop_front();
  record->questioning = true;
  const bool allowed = user_allows(window, question.text);
  // The window (and its record) may have gone while the question was shown: then nobody
  // answered, and what waited on it went with the web view.
  if (IsWindow(window) == FALSE) return;
  record = reinterpret_cast<WindowRecord*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (record == nullptr) return;
  record->questioning = false;
  question.answer(allowed);
  if (!record->questions.empty()) PostMessageW(window, kAskOwnQuestionMessage, 0, 0);
}

}  // namespace shell::win32
