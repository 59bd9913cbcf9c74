// The navigation policy on every record the parser can produce. Its rule, checked here
// against the record's serialised parts rather than its internal form:
//   allowed  <=>  scheme "https", no port (the parser drops 443), and a host that
//                 serialises to exactly one of the service's two names;
// and the same answer for the URL that the href of the record parses to, since the web view
// reports serialised addresses.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_input.hpp"
#include "navigation_policy.hpp"
#include "url/url.hpp"

namespace {

using quillory::fuzz::fail;

bool rule(const url::Url& u) {
  const std::string host = u.hostname();
  return u.scheme == "https" && !u.port.has_value() && u.host.has_value() &&
         (host == quillory::deployment::kServiceWwwHost || host == quillory::deployment::kServiceApexHost);
}

void decide_and_check(std::string_view input, const url::Url* base) {
  auto u = url::parse(input, base);
  if (!u) return;
  const bool allowed = quillory::allows_navigation(*u);
  if (allowed != rule(*u)) fail(allowed ? "allowed against the rule" : "refused against the rule", u->href());
  const std::string href = u->href();
  auto again = url::parse(href);
  if (!again) fail("the href of a parsed address does not parse", href);
  if (quillory::allows_navigation(*again) != allowed) fail("another answer for the re-serialised href", href);
}

// Links and redirects are resolved against the page that holds them: a service page.
const url::Url& service_page() {
  static const url::Url page = [] {
    auto u = url::parse("https://" + std::string(quillory::deployment::kServiceWwwHost) + "/login");
    if (!u) fail("the service page's address does not parse");
    return std::move(*u);
  }();
  return page;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto in = quillory::fuzz::split(data, size);
  if (in.has_base) {
    if (auto base = url::parse(in.base)) {
      decide_and_check(in.base, nullptr);
      decide_and_check(in.input, &*base);
      return 0;
    }
  }
  decide_and_check(in.input, nullptr);
  decide_and_check(in.input, &service_page());
  return 0;
}
