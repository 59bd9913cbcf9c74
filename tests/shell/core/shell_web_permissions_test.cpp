#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <vector>

#include "shell/backend/spelling_languages.hpp"
#include "shell/backend/web_permissions.hpp"

namespace {

using shell::WebPermission;
using shell::WebPermissionRequest;

constexpr auto kCamera = WebPermission::kCamera;
constexpr auto kMicrophone = WebPermission::kMicrophone;
constexpr auto kLocation = WebPermission::kLocation;
constexpr auto kNotifications = WebPermission::kNotifications;
constexpr auto kClipboard = WebPermission::kClipboardRead;

TEST(WebPermissionPrompt, SaysWhoWantsWhat) {
  const struct {
    std::vector<WebPermission> kinds;
    const char* text;
  } cases[] = {
      {{kCamera}, "www.example.org wants to use your camera"},
      {{kMicrophone}, "www.example.org wants to use your microphone"},
      {{kMicrophone, kCamera}, "www.example.org wants to use your camera and microphone"},
      {{kLocation}, "www.example.org wants to use your location"},
      {{kNotifications}, "www.example.org wants to send notifications"},
      {{kClipboard}, "www.example.org wants to read the clipboard"},
      {{WebPermission::kDownloads}, "www.example.org wants to download several files"},
      {{kClipboard, kLocation, kCamera},
       "www.example.org wants to use your camera, use your location and read the clipboard"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shell::permission_prompt_text("www.example.org", c.kinds), c.text);
  }
}

TEST(WebPermissionAnswers, HoldPerOriginAndKind) {
  shell::WebPermissionAnswers answers;
  const WebPermissionRequest notify{"https://a.test", {kNotifications}};
  EXPECT_EQ(answers.recall(notify), std::nullopt) << "nothing answered yet: ask";
  answers.remember(notify, true);
  EXPECT_EQ(answers.recall(notify), true);
  EXPECT_EQ(answers.recall({"https://b.test", {kNotifications}}), std::nullopt)
      << "another origin is asked itself";
  EXPECT_EQ(answers.recall({"https://a.test", {kLocation}}), std::nullopt) << "another kind is asked itself";
  answers.remember({"https://a.test", {kLocation}}, false);
  EXPECT_EQ(answers.recall({"https://a.test", {kLocation}}), false);
  EXPECT_EQ(answers.recall(notify), true) << "one refusal leaves the other answer alone";
  EXPECT_EQ(answers.recall({"https://a.test", {}}), std::nullopt)
      << "a request for nothing is never answered yes";
}

TEST(WebPermissionAnswers, CameraAndMicrophoneTogetherNeedBothAllowed) {
  shell::WebPermissionAnswers answers;
  const WebPermissionRequest both{"https://a.test", {kCamera, kMicrophone}};
  answers.remember({"https://a.test", {kCamera}}, true);
  EXPECT_EQ(answers.recall(both), std::nullopt) << "the microphone is still unanswered";
  answers.remember({"https://a.test", {kMicrophone}}, false);
  EXPECT_EQ(answers.recall(both), false) << "one refused kind refuses the whole request";
  answers.remember(both, true);
  EXPECT_EQ(answers.recall({"https://a.test", {kMicrophone}}), true)
      << "a later answer replaces the earlier one";
  EXPECT_EQ(answers.recall(both), true);
}

TEST(WebPermissionAnswers, AllowedAnyLooksOnlyAtAllowedKindsOfThatOrigin) {
  shell::WebPermissionAnswers answers;
  answers.remember({"https://a.test", {kCamera}}, false);
  answers.remember({"https://b.test", {kMicrophone}}, true);
  EXPECT_FALSE(answers.allowed_any("https://a.test", {kCamera, kMicrophone}));
  EXPECT_TRUE(answers.allowed_any("https://b.test", {kCamera, kMicrophone}));
  EXPECT_FALSE(answers.allowed_any("https://b.test", {kCamera}));
}

TEST(WebPermissionStoreText, ReadsBackWhatItWrote) {
  shell::WebPermissionAnswers answers;
  answers.remember({"https://a.test", {kCamera, kMicrophone}}, true);
  answers.remember({"https://a.test", {kLocation}}, false);
  answers.remember({"https://b.test:8443", {kNotifications}}, true);
  answers.remember({"https://c.test", {kClipboard}}, false);
  answers.remember({"https://c.test", {WebPermission::kDownloads}}, false);
  const std::string text = answers.to_text();
  auto read = shell::WebPermissionAnswers::from_text(text);
  ASSERT_TRUE(read.has_value()) << read.error() << "\n" << text;
  EXPECT_EQ(read->to_text(), text);
  EXPECT_EQ(read->recall({"https://a.test", {kCamera, kMicrophone}}), true);
  EXPECT_EQ(read->recall({"https://a.test", {kLocation}}), false);
  EXPECT_EQ(read->recall({"https://b.test:8443", {kNotifications}}), true);
  EXPECT_EQ(read->recall({"https://b.test", {kNotifications}}), std::nullopt)
      << "another port, another origin";
  EXPECT_EQ(read->recall({"https://c.test", {kClipboard}}), false);
  EXPECT_EQ(read->recall({"https://c.test", {WebPermission::kDownloads}}), false);
  EXPECT_EQ(read->origins(kNotifications, true), std::vector<std::string>{"https://b.test:8443"});
  EXPECT_EQ(read->origins(kLocation, false), std::vector<std::string>{"https://a.test"});
}

TEST(WebPermissionStoreText, AnyFaultRejectsTheWholeStore) {
  const std::string head = "quillory-permissions 1\n";
  const std::string good = "allow\tnotifications\thttps://a.test\n";
  const struct {
    std::string text;
    const char* error;
  } cases[] = {
      {"", "empty"},
      {"quillory-permissions 2\n" + good, "line 1: not a permission store"},
      {good, "line 1: not a permission store"},
      {head + good + "allow\tnotifications", "line 3: the last line is cut off (no line end)"},
      {head + good + "allow\tnotifications\n", "line 3: not three fields separated by tabs"},
      {head + good + "allow\tnotifications\thttps://b.test\textra\n", "line 3: not three fields"},
      {head + "grant\tnotifications\thttps://a.test\n", "line 2: the answer is neither allow nor deny"},
      {head + "Allow\tnotifications\thttps://a.test\n", "line 2: the answer is neither allow nor deny"},
      {head + "allow\tscreen\thttps://a.test\n", "line 2: unknown kind of permission"},
      {head + "allow\tnotifications\thttps://a.test/\n", "line 2: not an origin"},
      {head + "allow\tnotifications\thttps://a.test:443\n", "line 2: not an origin"},
      {head + "allow\tnotifications\thttps://user@a.test\n", "line 2: not an origin"},
      {head + "allow\tnotifications\tHTTPS://A.test\n", "line 2: not an origin"},
      {head + "allow\tnotifications\tnull\n", "line 2: not an origin"},
      {head + "allow\tnotifications\ta.test\n", "line 2: not an origin"},
      {head + "allow\tnotifications\t\n", "line 2: not an origin"},
      {head + good + "deny\tnotifications\thttps://a.test\n", "line 3: a second answer"},
      {head + good + std::string("allow\tlocation\thttps://a.test\0\n", 31), "line 3: not an origin"},
  };
  for (const auto& c : cases) {
    const auto read = shell::WebPermissionAnswers::from_text(c.text);
    ASSERT_FALSE(read.has_value()) << c.text;
    EXPECT_EQ(read.error().rfind(c.error, 0), 0u) << read.error() << " for " << c.text;
  }
}

TEST(WebPermissionStoreText, CommentsAndBlankLinesAreSkipped) {
  const auto read = shell::WebPermissionAnswers::from_text(
      "quillory-permissions 1\n# a note\n\ndeny\tcamera\thttps://a.test\n");
  ASSERT_TRUE(read.has_value()) << read.error();
  EXPECT_EQ(read->recall({"https://a.test", {kCamera}}), false);
}

// A request while questions are pending joins the one of the same origin and the same kinds
// (the order of the kinds aside); anything else gets a question of its own.
TEST(WebPermissionQuestions, ARepeatedRequestJoinsThePendingQuestionOfItsOriginAndKinds) {
  const std::vector<WebPermissionRequest> pending{
      {"https://a.test", {kLocation}},
      {"https://a.test", {kCamera, kMicrophone}},
      {"https://b.test", {kNotifications}},
      {"https://a.test", {kNotifications}},
  };
  const struct {
    const char* what;
    WebPermissionRequest request;
    std::optional<std::size_t> joins;
  } cases[] = {
      {"the same request again", {"https://a.test", {kLocation}}, 0},
      {"the same kinds in another order", {"https://a.test", {kMicrophone, kCamera}}, 1},
      {"the kind asked by another origin", {"https://a.test", {kNotifications}}, 3},
      {"the other origin's own", {"https://b.test", {kNotifications}}, 2},
      {"one kind of a pair", {"https://a.test", {kCamera}}, std::nullopt},
      {"more kinds than any pending", {"https://a.test", {kLocation, kCamera}}, std::nullopt},
      {"a kind nobody asked for", {"https://a.test", {kClipboard}}, std::nullopt},
      {"an origin nobody asked for", {"https://c.test", {kLocation}}, std::nullopt},
      {"another port is another origin", {"https://a.test:8443", {kLocation}}, std::nullopt},
      {"another scheme is another origin", {"http://a.test", {kLocation}}, std::nullopt},
      {"asks for nothing", {"https://a.test", {}}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shell::joined_question(pending, c.request), c.joins) << c.what;
  }
  EXPECT_EQ(shell::joined_question({}, {"https://a.test", {kLocation}}), std::nullopt) << "nothing pending";
  // A pending question that asks for nothing is joined by nothing.
  EXPECT_EQ(shell::joined_question({{"https://a.test", {}}}, {"https://a.test", {}}), std::nullopt);
}

TEST(LocaleLanguages, FollowTheLocaleVariablesInTheirOrder) {
  using Env = std::map<std::string, std::string>;
  const struct {
    Env env;
    std::vector<std::string> languages;
  } cases[] = {
      {{}, {}},
      {{{"LANG", "en_US.UTF-8"}}, {"en_US"}},
      {{{"LANG", "de_DE.UTF-8"}, {"LC_MESSAGES", "fr_FR@euro"}}, {"fr_FR"}},
      {{{"LANG", "de_DE"}, {"LC_MESSAGES", "fr_FR"}, {"LC_ALL", "pt_BR.utf8"}}, {"pt_BR"}},
      {{{"LC_ALL", ""}, {"LANG", "nl_NL.UTF-8"}}, {"nl_NL"}},  // an empty variable does not count
      {{{"LANG", "en_GB.UTF-8"}, {"LANGUAGE", "de_AT:de:en_GB"}}, {"de_AT", "de", "en_GB"}},
      {{{"LANG", "C.UTF-8"}, {"LANGUAGE", "de_DE"}}, {}},  // LANGUAGE is ignored under the C locale
      {{{"LANG", "POSIX"}}, {}},
      {{{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "::x/../y:en_US"}}, {"en_US"}},  // odd entries are dropped
      {{{"LANG", "../../etc"}}, {}},
  };
  for (const auto& c : cases) {
    const auto languages = shell::locale_languages([&](const char* name) -> std::optional<std::string> {
      const auto it = c.env.find(name);
      if (it == c.env.end()) return std::nullopt;
      return it->second;
    });
    std::string described;
    for (const auto& [k, v] : c.env) described += k + "=" + v + " ";
    EXPECT_EQ(languages, c.languages) << described;
  }
}

}  // namespace
