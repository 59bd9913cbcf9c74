// The URL parser on arbitrary bytes, on its own and against a relative base. Besides what
// the sanitizers catch, every successful parse must hold these properties:
//  - the fast path and the full state machine give the same result;
//  - parsing the serialised href again (without a base) gives the same record, and so the
//    same href. The URL Standard shapes its serializer for this: "/." before a path that
//    would otherwise read as an authority, hosts in their parsed form, "." and ".."
//    segments already resolved, and '%' never encoded twice;
//  - the host serialises to a text that the host parser turns back into the same host
//    (the empty host of file and "sc://" URLs has no text to re-parse and is skipped).
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "fuzz_input.hpp"
#include "url/url.hpp"

namespace {

using quillory::fuzz::fail;

// Bases for input without one of its own: a special URL with every part, a file URL with a
// drive letter and a non-special URL, so that relative resolution runs in each flavour.
const std::array<url::Url, 3>& fixed_bases() {
  static const std::array<url::Url, 3> bases = [] {
    auto make = [](std::string_view text) {
      auto u = url::parse(text);
      if (!u) fail("a fixed base does not parse", text);
      return std::move(*u);
    };
    return std::array<url::Url, 3>{make("https://user:pw@host.example:8443/dir/file?query#frag"),
                                   make("file:///C:/dir/file"), make("sc://host/dir/file")};
  }();
  return bases;
}

void check_host(const url::Url& u) {
  if (!u.host || std::holds_alternative<url::EmptyHost>(*u.host)) return;
  const std::string text = url::serialize_host(*u.host);
  if (u.hostname() != text) fail("hostname() differs from serialize_host", text);
  auto again = url::parse_host(text, !u.is_special());
  if (!again) fail("the serialised host does not parse", text);
  if (*again != *u.host) fail("the serialised host parses to another host", text);
  if (url::serialize_host(*again) != text) fail("the host serialisation is not stable", text);
}

void check_record(const url::Url& u) {
  const std::string href = u.href();
  auto again = url::parse(href);
  if (!again) fail("the serialised href does not parse", href);
  if (*again != u) fail("the serialised href parses to another record", href);
  if (again->href() != href) fail("the href changes on a second round", href);
  check_host(u);
}

void parse_and_check(std::string_view input, const url::Url* base) {
  auto fast = url::parse(input, base);
  auto full = url::detail::parse_without_fast_path(input, base);
  if (fast.has_value() != full.has_value())
    fail("the fast path and the state machine disagree on failure", input);
  if (!fast) {
    if (fast.error() != full.error()) fail("the fast path and the state machine give other failures", input);
    return;
  }
  if (*fast != *full) fail("the fast path and the state machine give other records", input);
  check_record(*fast);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto in = quillory::fuzz::split(data, size);
  if (in.has_base) {
    auto base = url::parse(in.base);
    if (base) {
      check_record(*base);
      parse_and_check(in.input, &*base);
      return 0;
    }
  }
  parse_and_check(in.input, nullptr);
  for (const url::Url& base : fixed_bases()) parse_and_check(in.input, &base);
  return 0;
}
