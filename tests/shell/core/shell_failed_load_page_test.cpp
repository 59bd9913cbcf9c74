// The page of the client's own for a failed load: the words for what is wrong and what
// happens next, the address escaped wherever it appears, and nothing that runs.
#include <gtest/gtest.h>

#include <string>

#include "shell/backend/failed_load_page.hpp"

namespace {

using shell::FailedLoadPage;
using shell::LoadFailure;

TEST(FailedLoadPage, EscapesEveryCharacterThatCouldEndTextOrAnAttribute) {
  const struct {
    const char* text;
    const char* escaped;
  } cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"a&b", "a&amp;b"},
      {"<script>", "&lt;script&gt;"},
      {"\"x\" 'y'", "&quot;x&quot; &#39;y&#39;"},
      {"&amp;", "&amp;amp;"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},  // UTF-8 passes as it is
  };
  for (const auto& c : cases) EXPECT_EQ(shell::html_escaped(c.text), c.escaped) << c.text;
}

TEST(FailedLoadPage, SaysWhatIsWrongAndWhatHappensNextWithTheAddressEscaped) {
  const std::string address = "https://www.quillory.app/x?a=1&b=\"><script>alert(1)</script>";
  const std::string page = shell::failed_load_page(address, LoadFailure::kOffline, FailedLoadPage::kRetrying);
  EXPECT_NE(page.find("<h1>Can't reach Quillory</h1>"), std::string::npos);
  EXPECT_NE(page.find("<p id=\"what\">You are not connected to the internet.</p>"), std::string::npos);
  EXPECT_NE(page.find("<p id=\"next\">Trying again…</p>"), std::string::npos);
  EXPECT_NE(
      page.find(
          "href=\"https://www.quillory.app/x?a=1&amp;b=&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;\""),
      std::string::npos)
      << page;
  // Nothing of the page runs: no script element but what the address would have made.
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_NE(page.find("prefers-color-scheme: dark"), std::string::npos);

  const std::string form =
      shell::failed_load_page(address, LoadFailure::kTimedOut, FailedLoadPage::kNotResent);
  EXPECT_NE(form.find("The form you sent was not sent again. Try again to load the page."),
            std::string::npos);
  EXPECT_EQ(form.find("Trying again"), std::string::npos);
}

}  // namespace
