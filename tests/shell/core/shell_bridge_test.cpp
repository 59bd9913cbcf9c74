// The host side of the page bridge: what it answers, and what it makes of hostile requests.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/bridge.hpp"

namespace {

using shell::BridgeAnswer;
using shell::BridgeCall;
using shell::BridgeHttpRequest;
using shell::PageBridge;

constexpr std::array<std::uint8_t, 16> kKeyBytes{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
constexpr std::string_view kKey = "009c61o!#m2NH?C3>iWS";
constexpr std::string_view kOtherKey = "009c61o!#m2NH?C3>iWT";
constexpr std::string_view kOrigin = "https://www.quillory.test";

struct Fixture : ::testing::Test {
  shell::BridgeKey key{kKeyBytes};
  shell::PermissionAuthority empty{shell::standard_catalogue(), shell::Grants{}};
  PageBridge bridge{key, empty};

  static BridgeCall call(std::string command, std::string_view key_text = kKey) {
    BridgeCall c;
    c.command = std::move(command);
    c.key = std::string(key_text);
    c.callback = 11;
    c.error = 22;
    c.body = "{}";
    return c;
  }
};

std::string refusal(std::string_view command) {
  return "Command " + std::string(command) + " not allowed by ACL";
}

using Bridge = Fixture;

TEST_F(Bridge, RefusesEveryCommandWithTheCommandAsSent) {
  const char* commands[] = {
      "greet",                         // an application command
      "plugin:window|start-dragging",  // the drag region's calls
      "plugin:window|toggle-maximise",
      "plugin:event|subscribe",  // listening for events
      "plugin:app|query-name",   // in the app facility's default set, still not granted
      "plugin:nope|nothing",     // no such plug-in
      "plugin:window",           // no command part
      "plugin:|",
      "window:start-dragging",  // a permission's name, sent as an application command
      "Command \"quoted\"\n</script>\u2028",
  };
  for (const char* command : commands) {
    EXPECT_EQ(bridge.answer(call(command), "main", kOrigin), BridgeAnswer::error(refusal(command)))
        << command;
  }
}

TEST_F(Bridge, ChannelDataFetchNeedsNoGrantAndFindsNoData) {
  const auto answer =
      bridge.answer(call(std::string(shell::bridge_names::kChannelFetchCommand)), "main", kOrigin);
  ASSERT_TRUE(answer);
  EXPECT_FALSE(answer->ok);
  EXPECT_EQ(answer->content_type, "text/plain");
  EXPECT_EQ(answer->body.find("not allowed by ACL"), std::string::npos) << answer->body;
}

TEST_F(Bridge, WrongKeyIsNotCarriedOutAndReportedOnceWithoutEitherKey) {
  for (const std::string_view wrong : {kOtherKey, std::string_view{}, kKey.substr(0, 19)}) {
    ::testing::internal::CaptureStderr();
    // The command names the real key: the line must not repeat what the page sent either.
    const auto answer = bridge.answer(call(std::string(kKey), wrong), "main", kOrigin);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(answer);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(err.find(kKey), std::string::npos) << err;
    if (!wrong.empty()) {
      EXPECT_EQ(err.find(wrong), std::string::npos) << err;
    }
  }
}

TEST_F(Bridge, WrongKeyIsCheckedBeforeTheReservedCommand) {
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(bridge.answer(call(std::string(shell::bridge_names::kChannelFetchCommand), kOtherKey), "main",
                             kOrigin));
  ::testing::internal::GetCapturedStderr();
}

TEST(BridgePermissions, PluginCommandsAreCheckedAsFacilityPermissions) {
  const shell::BridgeKey key(kKeyBytes);
  shell::Grants grants;
  grants.allowed_commands["window:start-dragging"] = {{"main", std::string(kOrigin)}};
  grants.allowed_commands["greet"] = {{"*", "*"}};
  const shell::PermissionAuthority authority(shell::standard_catalogue(), grants);
  const PageBridge bridge(key, authority);

  struct Case {
    const char* command;
    const char* window;
    std::string_view origin;
    bool refused;
  };
  const Case cases[] = {
      {"plugin:window|start-dragging", "main", kOrigin, false},
      {"plugin:window|start-dragging", "other", kOrigin, true},
      {"plugin:window|start-dragging", "main", "https://evil.test", true},
      {"plugin:window|toggle-maximise", "main", kOrigin, true},
      {"greet", "other", "https://evil.test", false},
      {"plugin:greet", "main", kOrigin, true},
  };
  for (const auto& c : cases) {
    const auto answer = bridge.answer(Fixture::call(c.command), c.window, c.origin);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->body == refusal(c.command), c.refused)
        << c.command << " " << c.window << " " << c.origin;
  }
}

TEST(BridgePermissions, NamesOfPageCommands) {
  const std::pair<const char*, const char*> names[] = {
      {"plugin:window|start-dragging", "window:start-dragging"},
      {"greet", "greet"},
      {"plugin:a|b|c", "a:b|c"},
      {"plugin:window", "plugin:window"},
      {"Plugin:window|x", "Plugin:window|x"},
  };
  for (const auto& [command, name] : names) EXPECT_EQ(PageBridge::permission_name(command), name);
}

// --- reading calls -------------------------------------------------------------------------

shell::HeaderLookup headers(std::map<std::string, std::string> values) {
  return [values = std::move(values)](std::string_view name) -> std::optional<std::string> {
    for (const auto& [k, v] : values) {
      if (k.size() == name.size() && std::equal(k.begin(), k.end(), name.begin(), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
          })) {
        return v;
      }
    }
    return std::nullopt;
  };
}

std::map<std::string, std::string> good_headers() {
  return {{"Content-Type", "application/json"},
          {"Quillory-Callback", "11"},
          {"Quillory-Error", "4294967295"},
          {"Quillory-Key", std::string(kKey)}};
}

TEST(BridgeHttpCall, ReadsAWellFormedCall) {
  const auto call =
      shell::parse_http_call("/plugin%3Awindow%7Cstart-dragging", headers(good_headers()), R"({"a":[1]})");
  ASSERT_TRUE(call) << call.error();
  EXPECT_EQ(call->command, "plugin:window|start-dragging");
  EXPECT_EQ(call->callback, 11u);
  EXPECT_EQ(call->error, 4294967295u);
  EXPECT_EQ(call->key, kKey);
  EXPECT_EQ(call->body_kind, BridgeCall::Body::kJson);
}

TEST(BridgeHttpCall, AcceptsBothContentTypesWithParametersAndAnyCase) {
  for (const char* type : {"application/json; charset=utf-8", "Application/JSON", " application/json "}) {
    auto h = good_headers();
    h["Content-Type"] = type;
    EXPECT_TRUE(shell::parse_http_call("/greet", headers(h), "[]")) << type;
  }
  auto h = good_headers();
  h["Content-Type"] = "application/octet-stream";
  const std::string bytes("\x00\xff{[\"", 5);
  const auto call = shell::parse_http_call("/greet", headers(h), bytes);
  ASSERT_TRUE(call);
  EXPECT_EQ(call->body_kind, BridgeCall::Body::kBytes);
  EXPECT_EQ(call->body, bytes);
}

TEST(BridgeHttpCall, RefusesMalformedCalls) {
  struct Case {
    const char* what;
    std::string path;
    std::map<std::string, std::string> headers;
    std::string body;
  };
  auto with = [](const char* name, const char* value) {
    auto h = good_headers();
    if (value == nullptr) {
      h.erase(name);
    } else {
      h[name] = value;
    }
    return h;
  };
  const Case cases[] = {
      {"no path", "", good_headers(), "{}"},
      {"bad escape", "/gr%zzeet", good_headers(), "{}"},
      {"cut escape", "/greet%4", good_headers(), "{}"},
      {"not UTF-8", "/greet%ff", good_headers(), "{}"},
      {"overlong UTF-8", "/%c0%af", good_headers(), "{}"},
      {"surrogate", "/%ed%a0%80", good_headers(), "{}"},
      {"cut UTF-8", "/%e2%82", good_headers(), "{}"},
      {"no callback", "/greet", with("Quillory-Callback", nullptr), "{}"},
      {"negative id", "/greet", with("Quillory-Callback", "-1"), "{}"},
      {"id past 32 bits", "/greet", with("Quillory-Error", "4294967296"), "{}"},
      {"id with junk", "/greet", with("Quillory-Error", "12abc"), "{}"},
      {"id with space", "/greet", with("Quillory-Error", " 12"), "{}"},
      {"id with a fraction", "/greet", with("Quillory-Error", "12.5"), "{}"},
      {"id with an exponent", "/greet", with("Quillory-Callback", "1e3"), "{}"},
      {"id with a leading zero", "/greet", with("Quillory-Callback", "012"), "{}"},
      {"id with a sign", "/greet", with("Quillory-Callback", "+12"), "{}"},
      {"no content type", "/greet", with("Content-Type", nullptr), "{}"},
      {"other content type", "/greet", with("Content-Type", "text/html"), "{}"},
      {"bad JSON", "/greet", good_headers(), "{"},
      {"trailing JSON", "/greet", good_headers(), "{} {}"},
      {"too deep", "/greet", good_headers(), std::string(129, '[') + std::string(129, ']')},
      {"too large", "/greet", good_headers(), std::string(shell::kMaxBridgeRequestBytes + 1, ' ')},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(shell::parse_http_call(c.path, headers(c.headers), c.body)) << c.what;
  }
  EXPECT_TRUE(shell::parse_http_call("/greet", headers(good_headers()),
                                     std::string(128, '[') + std::string(128, ']')));
}

TEST(BridgeHttpCall, ReadsEveryCommandTheAddressCanCarry) {
  // "/" is the empty command, refused like any other; percent-escapes give the text back.
  const std::pair<const char*, const char*> cases[] = {{"/", ""},   {"/%2E", "."},     {"/%2e%2E", ".."},
                                                       {"/5", "5"}, {"/a%2Fb", "a/b"}, {"/%25", "%"}};
  for (const auto& [path, command] : cases) {
    const auto call = shell::parse_http_call(path, headers(good_headers()), "{}");
    ASSERT_TRUE(call) << path;
    EXPECT_EQ(call->command, command) << path;
  }
}

TEST(BridgeJson, LoneSurrogateEscapesStandForTheReplacementCharacter) {
  // Only escapes inside strings, only unpaired ones; an escaped backslash is no escape.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"s":"x\ud800y"})", R"({"s":"x\ufffdy"})"},
      {R"({"s":"\udc00"})", R"({"s":"\ufffd"})"},
      {R"({"s":"\uD83D\uDE00"})", R"({"s":"\uD83D\uDE00"})"},
      {R"({"s":"\ud83d\ud83d\ude00"})", R"({"s":"\ufffd\ud83d\ude00"})"},
      {R"({"s":"\ude00\ud83d"})", R"({"s":"\ufffd\ufffd"})"},
      {R"({"s":"\ud800\n"})", R"({"s":"\ufffd\n"})"},
      {R"({"s":"\\ud800"})", R"({"s":"\\ud800"})"},
      {R"({"\ud800":1})", R"({"\ufffd":1})"},
      {R"({"s":"\ud80"})", R"({"s":"\ud80"})"},
      {R"({"s":"\ud800)", R"({"s":"\ufffd)"},
      {R"(["\u00e9\ud800"])", R"(["\u00e9\ufffd"])"},
      {R"(\ud800)", R"(\ud800)"},
  };
  for (auto [text, expected] : cases) {
    const std::string input = text;
    shell::replace_lone_surrogate_escapes(text);
    EXPECT_EQ(text, expected) << input;
  }
}

TEST(BridgeJsonDepth, CountsOnlyStructureOutsideStrings) {
  EXPECT_TRUE(shell::json_depth_within(R"({"a":"[[[[[[","b":"\"[[[[["})", 1));
  EXPECT_FALSE(shell::json_depth_within(R"({"a":[{}]})", 2));
  EXPECT_TRUE(shell::json_depth_within(R"({"a":[{}]})", 3));
  EXPECT_TRUE(shell::json_depth_within("]]]]}}}}", 0));
  EXPECT_FALSE(shell::json_depth_within(std::string(1'000'000, '['), 128));
}

TEST(BridgeMessageCall, ReadsTheSecondTransportsMessage) {
  const auto [call, key_fields] = shell::parse_message_call(
      R"({"cmd":"greet","callback":1,"error":2,"payload":{"m":[1,2]},"options":{"customProtocolIpcBlocked":true},"quilloryKey":"k"})");
  ASSERT_TRUE(call) << call.error();
  EXPECT_EQ(key_fields, 1u);
  EXPECT_EQ(call->command, "greet");
  EXPECT_EQ(call->callback, 1u);
  EXPECT_EQ(call->error, 2u);
  EXPECT_EQ(call->key, "k");
  EXPECT_EQ(call->body, R"({"m":[1,2]})");
}

TEST(BridgeMessageCall, RefusesHostileMessages) {
  const std::string deep = R"({"cmd":"greet","callback":1,"error":2,"payload":)" + std::string(200'000, '[');
  const char* bad[] = {
      "",
      "null",
      "[]",
      "\"greet\"",
      R"({"cmd":"greet","callback":1})",
      R"({"cmd":7,"callback":1,"error":2})",
      R"({"cmd":"greet","callback":-1,"error":2})",
      R"({"cmd":"greet","callback":1.5,"error":2})",
      R"({"cmd":"greet","callback":4294967296,"error":2})",
      R"({"cmd":"greet","callback":"1","error":2})",
      "{\"cmd\":\"gr\xff\",\"callback\":1,\"error\":2}",
      R"({"cmd":"greet","callback":1,"error":2)",
      // Identifiers in JSON's integer form only.
      R"({"cmd":"greet","callback":1,"error":12.5})",
      R"({"cmd":"greet","callback":1e0,"error":2})",
      R"({"cmd":"greet","callback":1,"error":-0})",
      R"({"cmd":"greet","callback":01,"error":2})",
      R"({"cmd":"greet","callback":true,"error":2})",
  };
  for (const char* text : bad) EXPECT_FALSE(shell::parse_message_call(text).call) << text;
  EXPECT_FALSE(shell::parse_message_call(deep).call);
  EXPECT_FALSE(shell::parse_message_call(std::string(shell::kMaxBridgeRequestBytes + 1, ' ')).call);
  // The empty command is a command.
  EXPECT_TRUE(shell::parse_message_call(R"({"cmd":"","callback":1,"error":2})").call);
}

TEST(BridgeMessageCall, CountsTheKeyFieldAmongTopLevelMembersOnly) {
  const struct {
    const char* text;
    std::size_t key_fields;
  } cases[] = {
      {R"({"quilloryKey":"a","cmd":"x","callback":1,"error":2})", 1},
      {R"({"quilloryKey":"a","cmd":"x","callback":1,"error":2,"quilloryKey":"b"})", 2},
      // An escaped spelling is the same name to the parser.
      {R"({"quilloryKey":"a","cmd":"x","callback":1,"error":2,"quilloryKey":"b"})", 2},
      // Nested, it is payload.
      {R"({"quilloryKey":"a","cmd":"x","callback":1,"error":2,"payload":{"quilloryKey":"b"}})", 1},
      // Counted up to where the text stops parsing.
      {R"({"quilloryKey":"a","quilloryKey":"b","cmd":)", 2},
      {R"({"cmd":"x","callback":1,"error":2})", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(shell::parse_message_call(c.text).key_fields, c.key_fields) << c.text;
}

// --- the HTTP transport --------------------------------------------------------------------

struct Http : Fixture {
  static bool allowed(std::string_view origin) { return origin == kOrigin; }

  shell::BridgeHttpResponse serve(std::string method, std::map<std::string, std::string> h,
                                  std::string body = "{}", bool too_large = false) {
    method_ = std::move(method);
    body_ = std::move(body);
    const BridgeHttpRequest request{method_, "/greet", headers(std::move(h)), body_, too_large};
    return shell::serve_bridge_request(bridge, request, "main", &Http::allowed);
  }
  static std::map<std::string, std::string> from(std::string_view origin) {
    auto h = good_headers();
    h["Origin"] = std::string(origin);
    return h;
  }

 private:
  std::string method_;
  std::string body_;
};

TEST_F(Http, RequestsFromOtherOriginsGetNothingReadable) {
  for (const auto& h : {good_headers(), from("https://evil.test"), from("null"), from("")}) {
    for (const char* method : {"POST", "OPTIONS"}) {
      const auto response = serve(method, h);
      EXPECT_EQ(response.status, 403);
      EXPECT_FALSE(response.header("Access-Control-Allow-Origin"));
      EXPECT_TRUE(response.body.empty());
    }
  }
}

TEST_F(Http, PreflightAllowsThePostAndItsHeaders) {
  const auto response = serve("OPTIONS", from(kOrigin));
  EXPECT_EQ(response.status, 204);
  EXPECT_EQ(response.header("Access-Control-Allow-Origin"), std::string(kOrigin));
  EXPECT_EQ(response.header("access-control-allow-methods"), "POST");
  const auto allowed = response.header("Access-Control-Allow-Headers").value_or("");
  for (const char* name : {"Content-Type", "Quillory-Callback", "Quillory-Error", "Quillory-Key"}) {
    EXPECT_NE(allowed.find(name), std::string::npos) << name;
  }
}

TEST_F(Http, AnswersEveryRequestFromTheAllowedOrigin) {
  struct Case {
    const char* what;
    std::string method;
    std::map<std::string, std::string> headers;
    bool too_large;
    int status;
    std::string body;
  };
  auto wrong_key = from(kOrigin);
  wrong_key["Quillory-Key"] = std::string(kOtherKey);
  auto bad_id = from(kOrigin);
  bad_id["Quillory-Callback"] = "x";
  auto no_key = from(kOrigin);
  no_key.erase("Quillory-Key");
  auto wrong_key_bad_id = wrong_key;
  wrong_key_bad_id["Quillory-Callback"] = "x";
  const Case cases[] = {
      {"refused call", "POST", from(kOrigin), false, 200, refusal("greet")},
      {"wrong key", "POST", wrong_key, false, 403, "the call was not carried out"},
      // The key is checked first: whatever else is wrong, the answer is the same.
      {"no key", "POST", no_key, false, 403, "the call was not carried out"},
      {"wrong key, not a POST", "GET", wrong_key, false, 403, "the call was not carried out"},
      {"wrong key, too large", "POST", wrong_key, true, 403, "the call was not carried out"},
      {"wrong key, malformed", "POST", wrong_key_bad_id, false, 403, "the call was not carried out"},
      {"malformed", "POST", bad_id, false, 400, "the call's callback identifiers are missing or invalid"},
      {"too large", "POST", from(kOrigin), true, 413, "the call's payload is too large"},
      {"not a POST", "GET", from(kOrigin), false, 405, "the bridge takes POST requests only"},
  };
  for (const auto& c : cases) {
    ::testing::internal::CaptureStderr();
    const auto response = serve(c.method, c.headers, "{}", c.too_large);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(response.status, c.status) << c.what;
    EXPECT_EQ(response.body, c.body) << c.what;
    EXPECT_EQ(response.header("Quillory-Response"), "error") << c.what;
    EXPECT_EQ(response.header("Content-Type"), "text/plain") << c.what;
    EXPECT_EQ(response.header("Access-Control-Allow-Origin"), std::string(kOrigin)) << c.what;
    EXPECT_EQ(response.header("Access-Control-Expose-Headers"), "Quillory-Response") << c.what;
  }
}

TEST_F(Http, PayloadsAndCommandsTheBrowserSendsAreRefusedByTheAcl) {
  const std::string cases[] = {
      R"({"s":"x\ud800y"})",
      R"({"s":"\udc00","t":"\ud83d\ude00"})",
      std::string(128, '[') + std::string(128, ']'),
      R"({"n":1.7976931348623157e+308,"m":5e-324,"k":123456789012345678901234567890,"z":null})",
  };
  for (const auto& body : cases) {
    const auto response = serve("POST", from(kOrigin), body);
    EXPECT_EQ(response.status, 200) << body;
    EXPECT_EQ(response.body, refusal("greet")) << body;
  }
  const auto deep = serve("POST", from(kOrigin), std::string(129, '[') + std::string(129, ']'));
  EXPECT_EQ(deep.status, 400);
  EXPECT_EQ(deep.body, "the call's payload nests too deeply");
}

// --- the message transport -----------------------------------------------------------------

constexpr std::string_view kDocument = "https://www.quillory.test/inbox";

struct Message : Fixture {
  // A message as the page script writes it: the key first.
  static std::string headed(std::string_view rest, std::string_view key = kKey) {
    return std::string(shell::bridge_names::kMessageHead) + std::string(key) + "\"" + std::string(rest);
  }
  static std::optional<std::string> trusted(std::string_view document) {
    if (document != kDocument) return std::nullopt;
    return std::string(kOrigin);
  }
  // The message as it comes from the window's document.
  std::optional<std::string> answer(std::string_view text) const {
    return shell::answer_message(bridge, text, "main", kDocument, &Message::trusted);
  }
};

TEST_F(Message, RefusalRunsTheErrorCallbackWithTheTextAsAStringLiteral) {
  const std::string message = headed(R"(,"cmd":"a\"b</script>\u2028","callback":5,"error":6})");
  const auto script = answer(message);
  ASSERT_TRUE(script);
  EXPECT_NE(script->find("callbacks.run(6, \"Command a\\\"b</script>\\u2028 not allowed by ACL\")"),
            std::string::npos)
      << *script;
  EXPECT_NE(script->find("window.__QUILLORY_BRIDGE__"), std::string::npos);
}

TEST_F(Message, TheSendersDocumentIsCheckedFirstAndItsTrustedOriginIsTheCallers) {
  shell::Grants grants;
  grants.allowed_commands["window:start-dragging"] = {{"main", std::string(kOrigin)}};
  const shell::PermissionAuthority authority(shell::standard_catalogue(), grants);
  const PageBridge granting(key, authority);
  std::vector<std::string> asked;
  const shell::DocumentOriginCheck check = [&asked](std::string_view document) {
    asked.emplace_back(document);
    return trusted(document);
  };
  const std::string call = headed(R"(,"cmd":"plugin:window|start-dragging","callback":5,"error":6})");
  // The grant is for the origin the check gives, not for the document's address.
  const auto granted = shell::answer_message(granting, call, "main", kDocument, check);
  ASSERT_TRUE(granted);
  EXPECT_NE(granted->find("callbacks.run(6, \"Command plugin:window|start-dragging has no handler\")"),
            std::string::npos)
      << *granted;
  // From a document the check trusts with nothing, nothing runs and nothing is read: not
  // the key, not the size.
  std::string oversized = call;
  oversized.resize(shell::kMaxBridgeRequestBytes + 1, ' ');
  for (const std::string& text :
       {call, headed(R"(,"cmd":"greet","callback":5,"error":6})", kOtherKey), oversized}) {
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(shell::answer_message(granting, text, "main", "https://elsewhere.test/", check));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  }
  EXPECT_EQ(asked, (std::vector<std::string>{std::string(kDocument), "https://elsewhere.test/",
                                             "https://elsewhere.test/", "https://elsewhere.test/"}));
  EXPECT_FALSE(shell::answer_message(granting, call, "main", kDocument, shell::DocumentOriginCheck()));
}

TEST_F(Message, AWrongOrMisplacedKeyRunsNothingAndIsReportedOnce) {
  // Whatever else the message holds, well-formed or not, the answer is the same: nothing.
  const std::string cases[] = {
      headed(R"(,"cmd":"greet","callback":5,"error":6})", kOtherKey),
      headed(R"(,"cmd":"greet","callback":5,"error":6})", kKey.substr(1)),
      headed(R"(,"cmd":"greet","callback":5,"error":6})", std::string(kKey) + "x"),
      headed("{{{{", kOtherKey),
      headed("", kOtherKey),
      R"({"cmd":"greet","callback":5,"error":6,"quilloryKey":")" + std::string(kKey) + R"("})",
      R"({ "quilloryKey":")" + std::string(kKey) + R"(","cmd":"greet","callback":5,"error":6})",
      R"({"cmd":"greet","callback":5,"error":6})",
      R"({"error":6})",
      "",
      "not JSON",
      // The key field a second time, whichever key it holds and however its name is spelt,
      // and in a message that is broken after it.
      headed(R"(,"cmd":"greet","callback":5,"error":6,"quilloryKey":")" + std::string(kKey) + R"("})"),
      headed(R"(,"cmd":"greet","callback":5,"error":6,"quilloryKey":")" + std::string(kOtherKey) + R"("})"),
      headed(R"(,"cmd":"greet","callback":5,"error":6,"quilloryKey":"x"})"),
      headed(R"(,"callback":5,"error":6,"quilloryKey":"x","cmd":)"),
  };
  for (const auto& text : cases) {
    ::testing::internal::CaptureStderr();
    const auto script = answer(text);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(script) << text;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << text;
    EXPECT_NE(err.find("wrong key"), std::string::npos) << err;
    EXPECT_EQ(err.find(kKey), std::string::npos) << err;
  }
}

TEST_F(Message, AnOversizedMessageIsRefusedByItsLengthAlone) {
  std::string text = headed(R"(,"cmd":"greet","callback":5,"error":6,"payload":")");
  text.resize(shell::kMaxBridgeRequestBytes + 1, 'x');
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(answer(text));
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("larger than"), std::string::npos) << err;
}

TEST_F(Message, PayloadsAndCommandsTheBrowserSendsAreRefusedByTheAcl) {
  const std::pair<std::string, std::string> cases[] = {
      {R"(,"callback":5,"error":6,"cmd":"greet","payload":{"s":"x\ud800y"}})", "greet"},
      {R"(,"callback":5,"error":6,"cmd":"greet","payload":["\udc00"],"options":{"\ud800":1}})", "greet"},
      {R"(,"callback":5,"error":6,"cmd":"deep","payload":)" + std::string(128, '[') + std::string(128, ']') +
           "}",
       "deep"},
      {R"(,"callback":5,"error":6,"cmd":"","payload":{}})", ""},
      {R"(,"callback":5,"error":6,"cmd":".","payload":null})", "."},
      {R"(,"callback":5,"error":6,"cmd":"..","payload":{"n":1.7976931348623157e+308,"k":1e21}})", ".."},
      // A command with a lone surrogate: U+FFFD in its place, written as an escape.
      {R"(,"callback":5,"error":6,"cmd":"x\ud800y"})", R"(x\ufffdy)"},
  };
  for (const auto& [rest, command] : cases) {
    const auto script = answer(headed(rest));
    ASSERT_TRUE(script) << rest;
    EXPECT_NE(script->find("callbacks.run(6, \"Command " + command + " not allowed by ACL\")"),
              std::string::npos)
        << *script;
  }
  const auto deep =
      answer(headed(R"(,"callback":5,"error":6,"cmd":"deep","payload":)" + std::string(129, '[') + "}"));
  ASSERT_TRUE(deep);
  EXPECT_NE(deep->find("callbacks.run(6, \"the call's payload nests too deeply\")"), std::string::npos)
      << *deep;
}

TEST_F(Message, UnreadableMessagesRunNothing) {
  for (const char* rest :
       {"", "{", R"(,"cmd":"greet"})", "[1,2,3]", R"(,"cmd":"greet","error":-1})", R"(,"cmd":1,"error":6)",
        // Identifiers not in JSON's integer form name no callback at all, not a nearby one.
        R"(,"callback":5,"error":12.5,"cmd":"greet"})", R"(,"callback":5,"error":12e0,"cmd":"greet"})",
        R"(,"callback":5,"error":06,"cmd":"greet"})", R"(,"callback":5,"error":12345678901,"cmd":"greet"})",
        R"(,"callback":5,"error":6)"}) {
    EXPECT_FALSE(answer(headed(rest))) << rest;
  }
}

TEST_F(Message, MalformedMessagesWithAnErrorCallbackGetTheReason) {
  const std::pair<const char*, const char*> cases[] = {
      {R"(,"error":6})", "the call names no command"},
      {R"(,"cmd":["greet"],"callback":1,"error":6})", "the call names no command"},
      {R"(,"cmd":"greet","callback":"1","error":6})",
       "the call's callback identifiers are missing or invalid"},
  };
  for (const auto& [rest, reason] : cases) {
    const std::string text = headed(rest);
    const auto script = answer(text);
    ASSERT_TRUE(script) << text;
    EXPECT_NE(script->find(std::string("callbacks.run(6, \"") + reason + "\")"), std::string::npos)
        << *script;
  }
}

// --- page scripts --------------------------------------------------------------------------

// The freeze script's last step (shell/page/freeze_prototype.js), after its accessors.
constexpr const char* kFreezesThePrototype = "freeze(ObjectPrototype)";

TEST_F(Bridge, PageScriptsCarryTheKeyAndAddressStyleOnce) {
  shell::SecuritySettings security;
  security.freeze_prototype = true;
  for (const auto style : {shell::AddressStyle::kCustomScheme, shell::AddressStyle::kHttpHost}) {
    const auto scripts = shell::page_scripts(key, security, style);
    ASSERT_EQ(scripts.size(), 4u);
    EXPECT_EQ(scripts[0].name, "freeze_prototype.js");
    EXPECT_TRUE(scripts[0].all_frames);
    EXPECT_NE(scripts[0].source.find(kFreezesThePrototype), std::string::npos);
    EXPECT_EQ(scripts[1].name, "ipc.js");
    EXPECT_EQ(scripts[2].name, "bridge.js");
    EXPECT_EQ(scripts[3].name, "drag_region.js");
    const std::string& bridge_script = scripts[2].source;
    const std::string quoted_key = "\"" + std::string(kKey) + "\"";
    EXPECT_NE(bridge_script.find(quoted_key), std::string::npos);
    EXPECT_EQ(bridge_script.find(quoted_key), bridge_script.rfind(quoted_key));
    EXPECT_EQ(bridge_script.find("__QUILLORY_BRIDGE_KEY__"), std::string::npos);
    const char* style_text = style == shell::AddressStyle::kHttpHost ? "\"http-host\"" : "\"custom-scheme\"";
    EXPECT_NE(bridge_script.find(std::string("const ADDRESS_STYLE = ") + style_text), std::string::npos);
    for (std::size_t i = 1; i < scripts.size(); ++i) EXPECT_FALSE(scripts[i].all_frames) << scripts[i].name;
    for (const std::size_t i : {0u, 1u, 3u})
      EXPECT_EQ(scripts[i].source.find(kKey), std::string::npos) << scripts[i].name;
  }
}

TEST_F(Bridge, WithoutTheFreezeSettingNoPageFreezesThePrototype) {
  const auto scripts = shell::page_scripts(key, shell::SecuritySettings{}, shell::AddressStyle::kHttpHost);
  for (const auto& script : scripts) {
    EXPECT_EQ(script.source.find(kFreezesThePrototype), std::string::npos) << script.name;
  }
}

}  // namespace
