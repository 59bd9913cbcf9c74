// The error types that cross from the platform to the program and back.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "shell/error.hpp"

namespace {

TEST(Error, OwnsThePlatformErrorUnchangedAndDescribesIt) {
  shell::PlatformError original{shell::PlatformError::Kind::kLabel, "the parent window 'x' does not exist"};
  const std::string text = original.describe();
  EXPECT_EQ(text, "the window label is not usable: the parent window 'x' does not exist");

  const shell::Error boxed(original);
  EXPECT_EQ(boxed.describe(), text);
  const auto* inside = boxed.get<shell::PlatformError>();
  ASSERT_NE(inside, nullptr);
  EXPECT_EQ(inside->kind, original.kind);
  EXPECT_EQ(inside->message, original.message);
  EXPECT_EQ(boxed.get<std::string>(), nullptr) << "asking for another type finds nothing";

  shell::Error moved = std::move(const_cast<shell::Error&>(boxed));
  EXPECT_EQ(moved.describe(), text);
}

TEST(Error, AnyDescribableType) {
  struct Custom {
    int code;
    std::string describe() const { return "custom " + std::to_string(code); }
  };
  const shell::Error boxed(Custom{42});
  EXPECT_EQ(boxed.describe(), "custom 42");
  ASSERT_NE(boxed.get<Custom>(), nullptr);
  EXPECT_EQ(boxed.get<Custom>()->code, 42);
}

TEST(Error, EveryKindHasItsOwnDescription) {
  using Kind = shell::PlatformError::Kind;
  std::set<std::string> seen;
  for (Kind kind :
       {Kind::kInit, Kind::kWindow, Kind::kWebView, Kind::kDataFolder, Kind::kLabel, Kind::kRuntime}) {
    const std::string text(shell::describe(kind));
    EXPECT_FALSE(text.empty());
    EXPECT_TRUE(seen.insert(text).second) << text;
    EXPECT_EQ((shell::PlatformError{kind, ""}.describe()), text) << "no dangling separator without a message";
  }
}

TEST(Error, MissingRuntimeIsReportedInItsOwnWords) {
  // The text users see after the runtime-missing dialog, with nothing put before it.
  const shell::PlatformError missing{shell::PlatformError::Kind::kRuntime,
                                     "Could not find the webview runtime, make sure it is installed"};
  EXPECT_EQ(missing.describe(), "Could not find the webview runtime, make sure it is installed");
  EXPECT_EQ(shell::Error(missing).describe(),
            "Could not find the webview runtime, make sure it is installed");
}

}  // namespace
