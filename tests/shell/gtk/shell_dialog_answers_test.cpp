// What the backend's questions do with each answer their dialog can report: Enter (the
// default), a button, Escape or the window's close button, or a dialog gone unanswered. A
// user who presses Enter without reading, or closes the question, loses nothing typed and
// grants nothing, now or later.
#include <gtest/gtest.h>

#include "permission_prompt.hpp"
#include "web_process.hpp"

namespace {

using namespace shell::gtk;

TEST(DialogAnswers, OnlyReloadReloadsAHungPage) {
  const struct {
    int response;
    bool reloads;
    const char* how;
  } cases[] = {
      {kHangQuestionDefault, false, "Enter"},
      {kHangWait, false, "Wait"},
      {kHangReload, true, "Reload"},
      {GTK_RESPONSE_DELETE_EVENT, false, "closed"},
      {GTK_RESPONSE_NONE, false, "gone unanswered"},
  };
  for (const auto& c : cases) EXPECT_EQ(hang_answer_reloads(c.response), c.reloads) << c.how;
}

TEST(DialogAnswers, OnlyAllowAllowsAndOnlyAChoiceIsRemembered) {
  const struct {
    int response;
    bool allowed;
    bool remembered;
    const char* how;
  } cases[] = {
      {kPermissionQuestionDefault, false, true, "Enter"},
      {GTK_RESPONSE_REJECT, false, true, "Deny"},
      {GTK_RESPONSE_ACCEPT, true, true, "Allow"},
      {GTK_RESPONSE_DELETE_EVENT, false, false, "closed"},
      {GTK_RESPONSE_NONE, false, false, "gone unanswered"},
  };
  for (const auto& c : cases) {
    const PermissionAnswer answer = permission_answer(c.response);
    EXPECT_EQ(answer.allowed, c.allowed) << c.how;
    EXPECT_EQ(answer.remembered, c.remembered) << c.how;
  }
}

}  // namespace
