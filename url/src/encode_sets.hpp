// The URL Standard's percent-encode sets and code point classes as byte-class tables.
//
// The parser works on UTF-8 bytes. Every percent-encode set contains every code point
// above U+007E, so encoding a non-ASCII code point's UTF-8 bytes one by one gives exactly
// the standard's "UTF-8 percent-encode" of that code point.
//
// A byte-class table stands in for the standard's set definitions: one bit per set, one
// lookup per byte, built at compile time from the definitions below.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/ascii.hpp"

namespace url::detail {

enum EncodeSet : std::uint8_t {
  kC0ControlSet = 1U << 0,
  kFragmentSet = 1U << 1,
  kQuerySet = 1U << 2,
  kSpecialQuerySet = 1U << 3,
  kPathSet = 1U << 4,
  kUserinfoSet = 1U << 5,
  kComponentSet = 1U << 6,
};

consteval std::array<std::uint8_t, 256> make_encode_table() {
  std::array<std::uint8_t, 256> t{};
  auto add = [&t](std::uint8_t mask, std::string_view chars) {
    for (char ch : chars) t[static_cast<unsigned char>(ch)] |= mask;
  };
  // https://url.spec.whatwg.org/#c0-control-percent-encode-set
  // C0 control percent-encode set: C0 controls and everything above U+007E.
  for (unsigned b = 0; b < 256; ++b) {
    if (b < 0x20 || b > 0x7E) t[b] = 0x7F;  // in every set
  }
  // https://url.spec.whatwg.org/#fragment-percent-encode-set
  // fragment = C0 + space " < > `
  add(kFragmentSet, " \"<>`");
  // https://url.spec.whatwg.org/#query-percent-encode-set
  // query = C0 + space " # < >
  add(kQuerySet | kSpecialQuerySet | kPathSet | kUserinfoSet | kComponentSet, " \"#<>");
  // https://url.spec.whatwg.org/#special-query-percent-encode-set
  // special-query = query + '
  add(kSpecialQuerySet, "'");
  // https://url.spec.whatwg.org/#path-percent-encode-set
  // path = query + ? ^ ` { }
  add(kPathSet | kUserinfoSet | kComponentSet, "?^`{}");
  // https://url.spec.whatwg.org/#userinfo-percent-encode-set
  // userinfo = path + / : ; = @ [ \ ] ^ |
  add(kUserinfoSet | kComponentSet, "/:;=@[\\]^|");
  // https://url.spec.whatwg.org/#component-percent-encode-set
  // component = userinfo + $ % & + ,
  add(kComponentSet, "$%&+,");
  return t;
}

inline constexpr std::array<std::uint8_t, 256> kEncodeTable = make_encode_table();

inline constexpr bool in_set(unsigned char b, EncodeSet set) noexcept {
  return (kEncodeTable[b] & set) != 0;
}

// https://url.spec.whatwg.org/#percent-encode: "%" and two ASCII upper hex digits.
inline void append_percent_encoded_byte(std::string& out, unsigned char b) {
  constexpr char kHex[] = "0123456789ABCDEF";
  const char enc[3] = {'%', kHex[b >> 4], kHex[b & 0xF]};
  out.append(enc, 3);
}

// Appends `b`, percent-encoded when it is in `set`.
// https://url.spec.whatwg.org/#utf-8-percent-encode, one UTF-8 byte at a time: the steps of
// https://url.spec.whatwg.org/#string-percent-encode-after-encoding for one byte (a byte not
// in the set is appended as it is, any other is percent-encoded).
inline void append_encoded(std::string& out, unsigned char b, EncodeSet set) {
  if (in_set(b, set)) {
    append_percent_encoded_byte(out, b);
  } else {
    out.push_back(static_cast<char>(b));
  }
}

// https://url.spec.whatwg.org/#string-utf-8-percent-encode, byte by byte.
inline void append_encoded(std::string& out, std::string_view s, EncodeSet set) {
  for (char ch : s) append_encoded(out, static_cast<unsigned char>(ch), set);
}

// Code point classes used by the host parser.
enum HostClass : std::uint8_t {
  kForbiddenHost = 1U << 0,
  kForbiddenDomain = 1U << 1,
};

consteval std::array<std::uint8_t, 256> make_host_table() {
  std::array<std::uint8_t, 256> t{};
  // https://url.spec.whatwg.org/#forbidden-host-code-point
  // forbidden host code points: NUL TAB LF CR space # / : < > ? @ [ \ ] ^ |
  for (char ch : std::string_view("\0\t\n\r #/:<>?@[\\]^|", 17)) {
    t[static_cast<unsigned char>(ch)] = kForbiddenHost | kForbiddenDomain;
  }
  // https://url.spec.whatwg.org/#forbidden-domain-code-point
  // forbidden domain code points: forbidden host + C0 controls + % + DEL
  for (unsigned b = 0; b < 0x20; ++b) t[b] |= kForbiddenDomain;
  t['%'] |= kForbiddenDomain;
  t[0x7F] |= kForbiddenDomain;
  return t;
}

inline constexpr std::array<std::uint8_t, 256> kHostTable = make_host_table();

inline bool is_forbidden_host_byte(unsigned char b) noexcept {
  return (kHostTable[b] & kForbiddenHost) != 0;
}
inline bool is_forbidden_domain_byte(unsigned char b) noexcept {
  return (kHostTable[b] & kForbiddenDomain) != 0;
}

// The ASCII vocabulary lives in the base library.
using base::ascii_lower;
using base::hex_value;
using base::is_ascii_alpha;
using base::is_ascii_digit;
using base::is_ascii_hex;

}  // namespace url::detail
