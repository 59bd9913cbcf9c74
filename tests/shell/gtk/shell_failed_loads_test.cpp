// Which failed loads sent a form: those are never sent again by themselves (a message or an
// order would go twice), while any other failed load comes back on its own.
#include <gtest/gtest.h>

#include "failed_loads.hpp"

namespace {

TEST(FailedLoads, AFormIsAPostOfTheFailedAddressItself) {
  constexpr const char* kSend = "https://quillory.app/send";
  const struct {
    const char* method;
    const char* address;
    bool form;
    const char* what;
  } cases[] = {
      {"POST", kSend, true, "the form's own load"},
      {"GET", kSend, false, "a link"},
      {"", kSend, false, "no method known"},
      {"POST", "https://quillory.app/home", false, "another address failed than the form's"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(shell::gtk::sent_a_form(c.method, c.address, kSend), c.form) << c.what;
}

}  // namespace
