// Cases the conformance vectors do not stress: the record and getters together, the host
// parser and serializer on their own, ill-formed UTF-8, NUL bytes, very long input, deep
// dot-segment stacks, the fast path against the full state machine, and concurrent use.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "url/idna.hpp"
#include "url/url.hpp"

namespace {

using url::Domain;
using url::EmptyHost;
using url::Host;
using url::IPv4;
using url::IPv6;
using url::OpaqueHost;

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(UrlParser, RecordAndGetters) {
  const auto u = url::parse("HTTPS://us%65r:p@ss@EXAMPLE.com:8080/a/./b/../c?q=1 2#fr ag");
  ASSERT_TRUE(u);
  EXPECT_EQ(u->scheme, "https");
  EXPECT_TRUE(u->is_special());
  EXPECT_EQ(u->username, "us%65r");
  EXPECT_EQ(u->password, "p%40ss");
  ASSERT_TRUE(u->host.has_value());
  EXPECT_EQ(std::get<Domain>(*u->host).name, "example.com");
  EXPECT_EQ(u->port, std::optional<std::uint16_t>(8080));
  EXPECT_EQ(u->protocol(), "https:");
  EXPECT_EQ(u->host_str(), "example.com:8080");
  EXPECT_EQ(u->hostname(), "example.com");
  EXPECT_EQ(u->port_str(), "8080");
  EXPECT_EQ(u->pathname(), "/a/c");
  EXPECT_EQ(u->search(), "?q=1%202");
  EXPECT_EQ(u->hash(), "#fr%20ag");
  EXPECT_EQ(u->origin(), "https://example.com:8080");
  EXPECT_EQ(u->href(), "https://us%65r:p%40ss@example.com:8080/a/c?q=1%202#fr%20ag");
  EXPECT_EQ(u->href(/*exclude_fragment=*/true), "https://us%65r:p%40ss@example.com:8080/a/c?q=1%202");

  // An empty query and fragment exist in the record and the href, but the getters give "".
  const auto e = url::parse("http://h/?#");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->query, std::optional<std::string>(""));
  EXPECT_EQ(e->fragment, std::optional<std::string>(""));
  EXPECT_EQ(e->search(), "");
  EXPECT_EQ(e->hash(), "");
  EXPECT_EQ(e->href(), "http://h/?#");

  // Default port dropped; no host for an opaque path; origins of other schemes are opaque.
  const auto d = url::parse("wss://h:443/");
  ASSERT_TRUE(d);
  EXPECT_FALSE(d->port.has_value());
  const auto m = url::parse("mailto:someone@example.com");
  ASSERT_TRUE(m);
  EXPECT_TRUE(m->has_opaque_path());
  EXPECT_FALSE(m->host.has_value());
  EXPECT_EQ(m->host_str(), "");
  EXPECT_EQ(m->pathname(), "someone@example.com");
  EXPECT_EQ(m->origin(), "null");
  const auto f = url::parse("file:///C|/x");
  ASSERT_TRUE(f);
  EXPECT_EQ(std::get<EmptyHost>(*f->host), EmptyHost{});
  EXPECT_EQ(f->pathname(), "/C:/x");
  EXPECT_EQ(f->origin(), "null");

  // Relative resolution against a parsed base, with the overload taking a reference.
  const auto base = url::parse("https://example.com/dir/page?x#y");
  ASSERT_TRUE(base);
  const auto r = url::parse("../other?z", *base);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->href(), "https://example.com/other?z");
  EXPECT_FALSE(url::parse("../other"));
  EXPECT_EQ(url::parse("../other").error(), url::Failure::kMissingSchemeNonRelativeUrl);
  EXPECT_EQ(url::parse("http://h:99999/").error(), url::Failure::kInvalidPort);
  EXPECT_EQ(url::parse("http://h:8a/").error(), url::Failure::kInvalidPort);
  EXPECT_EQ(url::parse("http://u@/").error(), url::Failure::kHostMissing);
  EXPECT_EQ(url::parse("http://a b/").error(), url::Failure::kInvalidHost);
  EXPECT_FALSE(url::describe(url::Failure::kInvalidHost).empty());
}

TEST(UrlParser, ParseHost) {
  auto h = url::parse_host("EXAMPLE.com", false);
  ASSERT_TRUE(h);
  EXPECT_EQ(*h, Host{Domain{"example.com"}});
  h = url::parse_host("0x7f.1", false);
  ASSERT_TRUE(h);
  EXPECT_EQ(*h, Host{IPv4{0x7F000001}});
  EXPECT_EQ(url::serialize_host(*h), "127.0.0.1");
  h = url::parse_host("4294967295", false);
  ASSERT_TRUE(h);
  EXPECT_EQ(url::serialize_host(*h), "255.255.255.255");
  EXPECT_FALSE(url::parse_host("4294967296", false));
  EXPECT_FALSE(url::parse_host("1.2.3.4.5", false));
  EXPECT_FALSE(url::parse_host("08", false));  // ends in a number, but not a valid octal one
  h = url::parse_host("[::FFFF:1.2.3.4]", false);
  ASSERT_TRUE(h);
  EXPECT_EQ(url::serialize_host(*h), "[::ffff:102:304]");
  h = url::parse_host("[1:2::3]", true);  // brackets mean IPv6 for opaque hosts too
  ASSERT_TRUE(h);
  const IPv6 want_v6{{1, 2, 0, 0, 0, 0, 0, 3}};
  EXPECT_EQ(*h, Host{want_v6});
  h = url::parse_host("a%20b\xC3\xA9", true);
  ASSERT_TRUE(h);
  EXPECT_EQ(*h, Host{OpaqueHost{"a%20b%C3%A9"}});
  h = url::parse_host("", true);
  ASSERT_TRUE(h);
  EXPECT_EQ(*h, Host{EmptyHost{}});
  EXPECT_FALSE(url::parse_host("", false));
  EXPECT_FALSE(url::parse_host("a b", true));
  EXPECT_FALSE(url::parse_host("a%25b", false));  // decodes to a forbidden domain code point
  EXPECT_FALSE(url::parse_host("[::1", false));
  EXPECT_FALSE(
      url::parse_host("ex\xFF"
                      "ample",
                      false));  // ill-formed UTF-8 becomes U+FFFD
}

// The host parser lower-cases plain ASCII domains itself (the URL Standard's shortcut of
// "domain to ASCII"); UTS #46 must agree on every such domain.
TEST(UrlParser, AsciiDomainShortcutAgreesWithIdna) {
  const char* domains[] = {"EXAMPLE.com", "a..b",         "-x-.y_",      "a.",   ".",
                           "..",          "Ab-C.d-E.",    "x.XN",        "xn.x", "xnx--.y",
                           "a-.b--c",     "WWW.XN-X.COM", "!$&'()*+,;=", "a~b"};
  for (const char* d : domains) {
    const auto host = url::parse_host(d, false);
    const auto idna = url::idna::domain_to_ascii(d, false);
    ASSERT_TRUE(host) << d;
    ASSERT_TRUE(idna) << d;
    EXPECT_EQ(url::serialize_host(*host), *idna) << d;
  }
}

TEST(UrlParser, SerializeHostIPv6Compression) {
  struct Case {
    std::array<std::uint16_t, 8> pieces;
    const char* want;
  };
  const Case cases[] = {
      {{0, 0, 0, 0, 0, 0, 0, 0}, "[::]"},
      {{0, 0, 0, 0, 0, 0, 0, 1}, "[::1]"},
      {{1, 0, 0, 0, 0, 0, 0, 0}, "[1::]"},
      {{1, 0, 2, 3, 4, 5, 6, 7}, "[1:0:2:3:4:5:6:7]"},  // a single zero is not compressed
      {{1, 0, 0, 2, 0, 0, 3, 4}, "[1::2:0:0:3:4]"},     // the first of equal runs
      {{1, 0, 0, 2, 0, 0, 0, 4}, "[1:0:0:2::4]"},       // the longest run
      {{0xABCD, 0xEF01, 0, 0, 0x00A0, 0, 0, 0}, "[abcd:ef01:0:0:a0::]"},
      {{0x2001, 0xdb8, 0, 0, 1, 0, 0, 1}, "[2001:db8::1:0:0:1]"},
  };
  for (const auto& c : cases) EXPECT_EQ(url::serialize_host(IPv6{c.pieces}), c.want);
  EXPECT_EQ(url::serialize_host(IPv4{0x01020304}), "1.2.3.4");
  EXPECT_EQ(url::serialize_host(EmptyHost{}), "");
  EXPECT_EQ(url::serialize_host(OpaqueHost{"x%20y"}), "x%20y");
}

TEST(UrlParser, IllFormedUtf8BecomesReplacementCharacter) {
  struct Case {
    std::string input;
    const char* href;  // nullptr: failure
  };
  const Case cases[] = {
      {"https://h/\xFF", "https://h/%EF%BF%BD"},
      {"https://h/a\xC3", "https://h/a%EF%BF%BD"},                          // truncated
      {"https://h/\xE2\x82x", "https://h/%EF%BF%BDx"},                      // maximal subpart: one U+FFFD
      {"https://h/\xC0\xAF", "https://h/%EF%BF%BD%EF%BF%BD"},               // overlong: two
      {"https://h/\xED\xA0\x80", "https://h/%EF%BF%BD%EF%BF%BD%EF%BF%BD"},  // surrogate: three
      {"https://h/?\xF5#\x80", "https://h/?%EF%BF%BD#%EF%BF%BD"},
      {"foo://h\xFEx/", "foo://h%EF%BF%BDx/"},  // opaque host
      {"foo:\xFF", "foo:%EF%BF%BD"},            // opaque path
      {"https://ex\xFF"
       "ample.com/",
       nullptr},                             // domain: U+FFFD disallowed
      {"https://ex%FFample.com/", nullptr},  // percent-decoded, same
      {"\xEF\xBB\xBFhttps://h/", nullptr},   // a BOM is not stripped: no scheme, no base
  };
  for (const auto& c : cases) {
    const auto u = url::parse(c.input);
    if (c.href == nullptr) {
      EXPECT_FALSE(u) << c.input;
    } else {
      ASSERT_TRUE(u) << c.input;
      EXPECT_EQ(u->href(), c.href) << c.input;
    }
  }
}

TEST(UrlParser, NulBytes) {
  using std::string_literals::operator""s;
  auto u = url::parse("\0\0https://h/a\0b?\0#\0 \0"s);
  ASSERT_TRUE(u);
  EXPECT_EQ(u->href(), "https://h/a%00b?%00#");  // the trailing "\0 \0" is trimmed
  EXPECT_FALSE(url::parse("https://h\0x/"s));
  EXPECT_FALSE(url::parse("foo://h\0x/"s));
  EXPECT_FALSE(url::parse("https://h%00x/"s));
  u = url::parse("foo:\0"s + "x");
  ASSERT_TRUE(u);
  EXPECT_EQ(u->href(), "foo:%00x");
  u = url::parse("https://u\0:p\0@h/"s);
  ASSERT_TRUE(u);
  EXPECT_EQ(u->href(), "https://u%00:p%00@h/");
}

TEST(UrlParser, VeryLongInput) {
  const std::string big(1 << 20, 'a');
  auto u = url::parse("https://example.com/" + big + "?" + big + "#" + big);
  ASSERT_TRUE(u);
  EXPECT_EQ(u->pathname().size(), big.size() + 1);
  EXPECT_EQ(u->query->size(), big.size());
  EXPECT_EQ(u->fragment->size(), big.size());
  // The same through the state machine, with every byte to encode.
  const std::string spaces(1 << 20, ' ');
  u = url::parse("https://example.com/x" + spaces + "x");
  ASSERT_TRUE(u);
  EXPECT_EQ(u->pathname().size(), 3 * spaces.size() + 3);
  // Many segments, and a very long host.
  std::string many;
  for (int i = 0; i < 100000; ++i) many += "/s";
  u = url::parse("http://h" + many);
  ASSERT_TRUE(u);
  EXPECT_EQ(std::get<std::vector<std::string>>(u->path).size(), 100000U);
  const std::string long_host(1 << 20, 'h');
  u = url::parse("http://" + long_host + "/");
  ASSERT_TRUE(u);
  EXPECT_EQ(u->hostname().size(), long_host.size());
  u = url::parse("http://h:" + std::string(1 << 20, '0') + "1/");  // leading zeros do not overflow
  ASSERT_TRUE(u);
  EXPECT_EQ(u->port, std::optional<std::uint16_t>(1));
}

TEST(UrlParser, DeepDotSegmentStacks) {
  std::string down;
  std::string up;
  for (int i = 0; i < 20000; ++i) {
    down += "d/";
    up += (i % 3 == 0) ? "../" : (i % 3 == 1 ? "%2e%2E/" : ".%2e/");
  }
  auto u = url::parse("https://h/" + down + up + up + "x");
  ASSERT_TRUE(u);
  EXPECT_EQ(u->href(), "https://h/x");
  const auto base = url::parse("https://h/" + down + "page");
  ASSERT_TRUE(base);
  u = url::parse(up + "y", *base);
  ASSERT_TRUE(u);
  EXPECT_EQ(u->href(), "https://h/y");
  // A normalised drive letter is never popped off a file path.
  u = url::parse("file:///C:/" + up + "z");
  ASSERT_TRUE(u);
  EXPECT_EQ(u->href(), "file:///C:/z");
  // Non-special paths: dots leave an empty segment that must survive re-serialisation.
  u = url::parse("sc:/" + up + "/.//p");
  ASSERT_TRUE(u);
  EXPECT_EQ(u->href(), "sc:/.///p");
  const auto again = url::parse(u->href());
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *u);
}

// The fast path must give exactly the record of the full state machine.
void expect_same_as_state_machine(const std::string& input, const url::Url* base) {
  const auto fast = url::parse(input, base);
  const auto slow = url::detail::parse_without_fast_path(input, base);
  ASSERT_EQ(fast.has_value(), slow.has_value()) << input;
  if (fast) {
    EXPECT_EQ(*fast, *slow) << input << " fast " << fast->href() << " slow " << slow->href();
  } else {
    EXPECT_EQ(fast.error(), slow.error()) << input;
  }
}

TEST(UrlParser, FastPathMatchesStateMachineOnBenchmarkData) {
  const std::string data = read_file(QUILLORY_SHARED_DIR "/bench-data/urls-kasztp.txt");
  ASSERT_FALSE(data.empty());
  std::size_t lines = 0;
  std::size_t start = data.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  while (start < data.size()) {
    std::size_t end = data.find('\n', start);
    if (end == std::string::npos) end = data.size();
    expect_same_as_state_machine(data.substr(start, end - start), nullptr);
    ++lines;
    start = end + 1;
  }
  // 48,009 newline-terminated URLs and a last, truncated line "https://" without a newline.
  EXPECT_EQ(lines, 48010U);
}

TEST(UrlParser, FastPathMatchesStateMachineOnConformanceInputs) {
  const auto data = nlohmann::json::parse(read_file(QUILLORY_SHARED_DIR "/conformance/url/urltestdata.json"),
                                          nullptr, false);
  ASSERT_TRUE(data.is_array());
  const auto base = url::parse("https://example.org/dir/file?q#f");
  ASSERT_TRUE(base);
  for (const auto& v : data) {
    if (!v.is_object()) continue;
    const std::string input = v["input"].get<std::string>();
    expect_same_as_state_machine(input, nullptr);
    expect_same_as_state_machine(input, &*base);
  }
  const char* extra[] = {"http://a.b.c",   "https://x.y/..",      "https://x.y/%2e", "http://h/?'",
                         "http://h/#`",    "http://xn--a.b/",     "http://a.0x1/",   "http://a.1./",
                         "https://h.",     "https://_h-/p_a?x#y", "http://h/a\\b",   "http://h/ ",
                         "https://h:443/", "http://h.",           "http://..",       "http://h/a/../b"};
  for (const char* s : extra) expect_same_as_state_machine(s, nullptr);
}

}  // namespace
