// The navigation policy over addresses as the platform hands them to it: text from the
// web view, parsed by the URL parser, then decided.
#include <gtest/gtest.h>

#include <string>

#include "navigation_policy.hpp"
#include "url/url.hpp"

namespace {

using quillory::allows_navigation;
using quillory::deployment::kServiceApexHost;
using quillory::deployment::kServiceWwwHost;

const std::string kWww(kServiceWwwHost);
const std::string kApex(kServiceApexHost);

struct Case {
  std::string address;
  bool allowed;
  const char* why;
};

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return text;
}

// Every character of the host percent-escaped, as a page could write it.
std::string escaped(const std::string& host) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : host) {
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

TEST(NavigationPolicy, TableOfAddresses) {
  const Case cases[] = {
      {"https://" + kWww + "/login", true, "the start address"},
      {"https://" + kWww + "/", true, "root path"},
      {"https://" + kApex + "/about", true, "apex host"},
      {"https://" + kWww + "/a/b?q=1&r=%20#frag", true, "path, query and fragment do not matter"},
      {"https://" + kApex + "?only-query", true, "query without a path"},
      {"https://" + upper(kWww) + "/", true, "capitals are lower-cased by the parser"},
      {"HTTPS://" + kApex + "/", true, "scheme in capitals"},
      {"https://" + escaped(kWww) + "/", true, "percent-escapes that decode to an allowed name"},
      {"https://" + kWww + ":443/", true, "explicit default port is dropped by the parser"},
      {"https://" + kApex + ":0443/", true, "default port with a leading zero"},
      {"https://user:secret@" + kWww + "/", true, "user-info does not matter"},
      {"https://" + kWww + ":80/", false, "port 80"},
      {"https://" + kWww + ":8443/", false, "port 8443"},
      {"https://" + kApex + ":1/", false, "port 1"},
      {"http://" + kWww + "/login", false, "plain http is not upgraded"},
      {"http://" + kApex + "/", false, "plain http on the apex"},
      {"wss://" + kWww + "/", false, "another special scheme"},
      {"ftp://" + kWww + "/", false, "ftp"},
      {"file:///etc/passwd", false, "file"},
      {"about:blank", false, "about"},
      {"data:text/html,hello", false, "data"},
      {"blob:https://" + kWww + "/0b1e5c2a-3c8e-4bf6-9a0e-6f7c1d2e3f40", false,
       "blob even with the service's origin"},
      {"javascript:alert(1)", false, "javascript"},
      {"webkit://gpu", false, "the engine's own pages"},
      {"https://" + kWww + "./", false, "trailing dot stays after parsing"},
      {"https://" + kApex + "./", false, "trailing dot on the apex"},
      {"https://sub." + kApex + "/", false, "another sub-domain"},
      {"https://www." + kWww + "/", false, "a sub-domain of the web host"},
      {"https://x" + kApex + "/", false, "a name that ends with the apex"},
      {"https://" + kApex + "x/", false, "a name that begins with the apex"},
      {"https://" + kApex + ".evil.test/", false, "a name that contains the apex"},
      {"https://evil" + kWww + "/", false, "a name that ends with the web host"},
      {"https://" + kWww + "@evil.test/", false, "allowed name only in the user-info"},
      {"https://" + kWww + ":x@evil.test/", false, "allowed name as user and password"},
      {"https://example.test/", false, "a foreign host"},
      {"https://127.0.0.1/", false, "IPv4 address"},
      {"https://2130706433/", false, "IPv4 address as one number"},
      {"https://[::1]/", false, "IPv6 address"},
      {"https://[::ffff:127.0.0.1]/", false, "IPv4-mapped IPv6 address"},
      {"https://localhost/", false, "localhost"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address + " (" + c.why + ")");
    const auto parsed = url::parse(c.address);
    ASSERT_TRUE(parsed.has_value()) << "the table holds only addresses that parse";
    EXPECT_EQ(allows_navigation(*parsed), c.allowed);
  }
}

// The platform resolves relative targets against the current document before asking.
TEST(NavigationPolicy, RelativeTargetsResolvedAgainstTheServicePage) {
  const auto base = url::parse("https://" + kWww + "/login");
  ASSERT_TRUE(base.has_value());
  const Case cases[] = {
      {"/help", true, "same host, other path"},
      {"//" + kApex + "/x", true, "scheme-relative to the apex"},
      {"//example.test/x", false, "scheme-relative to a foreign host"},
      {"http:/x", false, "special scheme change keeps the host but not https"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address + " (" + c.why + ")");
    const auto parsed = url::parse(c.address, *base);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(allows_navigation(*parsed), c.allowed);
  }
}

// Records the parser never produces for https, but that the policy must still refuse:
// it reads the record, not how it was made.
TEST(NavigationPolicy, RecordsWithoutAServiceDomain) {
  url::Url target;
  target.scheme = "https";
  EXPECT_FALSE(allows_navigation(target)) << "no host";
  target.host = url::EmptyHost{};
  EXPECT_FALSE(allows_navigation(target)) << "empty host";
  target.host = url::IPv4{0x7f000001};
  EXPECT_FALSE(allows_navigation(target)) << "IPv4";
  target.host = url::Domain{kWww};
  target.port = 443;
  EXPECT_TRUE(allows_navigation(target)) << "an explicit 443 in the record";
  target.port = 444;
  EXPECT_FALSE(allows_navigation(target)) << "another port in the record";
}

}  // namespace
