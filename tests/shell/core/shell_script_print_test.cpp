#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "shell/backend/script_print.hpp"

namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// One step of a page's life: time passes, then the script asks to print (the dialog, when it
// opens, stays up for `open` and is then closed), or the user acts on the page.
struct Step {
  milliseconds after;
  enum { kScriptPrint, kUserActs } what;
  bool opens;            // for a script print: whether the dialog is expected to open
  milliseconds open{0};  // how long an opened dialog stays up
};

void run(const char* name, const std::vector<Step>& steps) {
  Clock::time_point now{std::chrono::seconds(5000)};
  shell::ScriptPrintThrottle throttle([&now] { return now; });
  int number = 0;
  for (const Step& step : steps) {
    ++number;
    now += step.after;
    if (step.what == Step::kUserActs) {
      throttle.user_acted();
      continue;
    }
    const bool opened = throttle.script_asks();
    EXPECT_EQ(opened, step.opens) << name << ", step " << number;
    if (opened) {
      now += step.open;
      throttle.dialog_closed();
    }
  }
}

constexpr auto kPrint = Step::kScriptPrint;
constexpr auto kUser = Step::kUserActs;

TEST(ScriptPrintThrottle, TableOfPagesPrinting) {
  using ms = milliseconds;
  run("the first print opens, the next within 2 s does not",
      {{ms(0), kPrint, true}, {ms(250), kPrint, false}, {ms(1500), kPrint, false}, {ms(250), kPrint, true}});
  // A print loop every 250 ms whose dialog is cancelled at once: 2, 4, 8, 16, 32, 32 s apart.
  std::vector<Step> loop{{ms(0), kPrint, true}};
  for (const int wait : {2000, 4000, 8000, 16000, 32000, 32000}) {
    for (int waited = 250; waited < wait; waited += 250) loop.push_back({ms(250), kPrint, false});
    loop.push_back({ms(250), kPrint, true});
  }
  run("a print loop waits twice as long each time, up to 32 s", loop);
  run("the wait counts from the dialog's close, not its opening",
      {{ms(0), kPrint, true, ms(10000)}, {ms(1900), kPrint, false}, {ms(100), kPrint, true}});
  run("a minute without script prints starts afresh", {{ms(0), kPrint, true},
                                                       {ms(2000), kPrint, true},
                                                       {ms(4000), kPrint, true},
                                                       {ms(60000), kPrint, true},
                                                       {ms(1999), kPrint, false},
                                                       {ms(1), kPrint, true}});
  run("just under the quiet minute the wait keeps growing", {{ms(0), kPrint, true},
                                                             {ms(2000), kPrint, true},
                                                             {ms(59999), kPrint, true},
                                                             {ms(7999), kPrint, false}});
  run("the user's click lets the page's next print through at once, once", {{ms(0), kPrint, true},
                                                                            {ms(100), kUser, false},
                                                                            {ms(100), kPrint, true},
                                                                            {ms(100), kPrint, false},
                                                                            {ms(1900), kPrint, true}});
  run("a click long before counts for the next print only",
      {{ms(0), kUser, false}, {ms(0), kPrint, true}, {ms(100), kPrint, false}});
}

}  // namespace
