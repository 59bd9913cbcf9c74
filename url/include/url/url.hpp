// URL records as the WHATWG URL Standard defines them, and the basic URL parser.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/expected.hpp"

namespace url {

using base::expected;
using base::unexpected;

// Host kinds. A domain is stored in its serialised (ASCII, lower-case) form.
struct Domain {
  std::string name;
  friend bool operator==(const Domain&, const Domain&) = default;
};
struct IPv4 {
  std::uint32_t address = 0;
  friend bool operator==(const IPv4&, const IPv4&) = default;
};
struct IPv6 {
  std::array<std::uint16_t, 8> pieces{};
  friend bool operator==(const IPv6&, const IPv6&) = default;
};
struct OpaqueHost {
  std::string value;  // already percent-encoded
  friend bool operator==(const OpaqueHost&, const OpaqueHost&) = default;
};
struct EmptyHost {
  friend bool operator==(const EmptyHost&, const EmptyHost&) = default;
};

// The standard's "empty host" (file URLs, "sc://") is always EmptyHost: an OpaqueHost and a
// Domain are never empty. A URL without a host has `Url::host` absent.
using Host = std::variant<Domain, IPv4, IPv6, OpaqueHost, EmptyHost>;

// The host serializer: dotted decimal for IPv4, bracketed and compressed for IPv6.
std::string serialize_host(const Host& host);

// Why parsing failed. Only failures are reported; validation errors are not.
enum class Failure : std::uint8_t {
  kMissingSchemeNonRelativeUrl,
  kInvalidHost,   // forbidden code point, bad IPv4/IPv6, IDNA failure, empty special host
  kInvalidPort,   // non-digit or out of range
  kHostMissing,   // special URL with credentials or port but no host
  kInvalidInput,  // reserved: `parse` does not produce it (ill-formed UTF-8 is replaced)
};

// A short English description of a failure, for diagnostics.
std::string_view describe(Failure f);

struct Url {
  std::string scheme;  // lower-case, without ':'
  std::string username;
  std::string password;
  std::optional<Host> host;
  std::optional<std::uint16_t> port;
  // Either an opaque path or a list of segments.
  std::variant<std::string, std::vector<std::string>> path = std::vector<std::string>{};
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  bool has_opaque_path() const { return path.index() == 0; }
  bool is_special() const;

  // The URL serializer (href), optionally without the fragment.
  std::string href(bool exclude_fragment = false) const;

  // The URL API's accessors.
  std::string protocol() const;  // scheme + ":"
  std::string host_str() const;  // "host" accessor: hostname[:port]
  std::string hostname() const;
  std::string port_str() const;  // "port" accessor; empty when absent
  std::string pathname() const;
  std::string search() const;  // "" or "?" + query (empty query gives "")
  std::string hash() const;    // "" or "#" + fragment (empty fragment gives "")
  std::string origin() const;

  friend bool operator==(const Url&, const Url&) = default;
};

// The basic URL parser (without state override). `input` is UTF-8; `base` is an
// already-parsed URL or null. Input that is not well-formed UTF-8 is first decoded as the
// Encoding Standard's "UTF-8 decode" does (each maximal ill-formed subsequence becomes
// U+FFFD), so it never fails for that reason alone. A leading BOM is not stripped.
// Validation errors are not reported; failures are. Never throws for a parse failure,
// keeps no state between calls, and is safe to call from any number of threads.
expected<Url, Failure> parse(std::string_view input, const Url* base = nullptr);
inline expected<Url, Failure> parse(std::string_view input, const Url& base) {
  return parse(input, &base);
}

// The host parser on its own (as for a special URL when `is_opaque` is false). Input that
// is not well-formed UTF-8 is first UTF-8 decoded with replacement, as `parse` does.
expected<Host, Failure> parse_host(std::string_view input, bool is_opaque);

namespace detail {
// The same as `parse` without the fast path for canonical http(s) input: the whole state
// machine every time. For tests that check that both give the same record.
expected<Url, Failure> parse_without_fast_path(std::string_view input, const Url* base = nullptr);
}  // namespace detail

}  // namespace url
