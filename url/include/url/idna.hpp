// UTS #46 processing as the URL Standard's "domain to ASCII" uses it:
// CheckHyphens=false, CheckBidi=true, CheckJoiners=true, UseSTD3ASCIIRules=false,
// Transitional=false, VerifyDnsLength=false (unless be_strict).
// Unicode 17.0 data (see url/src/generated/idna_tables.hpp). Pure functions over constant
// tables: no global state, safe from any thread, no exceptions for bad input.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/expected.hpp"

namespace url::idna {

using base::expected;
using base::unexpected;

enum class Error : std::uint8_t {
  kInvalidUtf8,
  kDisallowedCodePoint,
  kPunycode,      // an xn-- label that does not decode or decodes to nothing or to ASCII only,
                  // or an encoding overflow
  kInvalidLabel,  // label validity (NFC, leading combining mark, xn-- inside xn--, status, ...)
  kBidi,
  kContextJ,
  kDnsLength,  // only when be_strict
  kEmptyResult,
};

std::string_view describe(Error e);

// Input: the domain as UTF-8 (already percent-decoded). Output: the ASCII form,
// lower-cased, with non-ASCII labels in their xn-- form; a trailing dot stays.
//
// When be_strict is false, an all-ASCII domain is only lower-cased, whatever its xn-- labels
// hold: browsers load such hosts, and the URL Standard asks for the same. Its xn-- labels are
// checked when the domain also has non-ASCII code points, or when be_strict is true (which
// also turns on the DNS length limits).
//
// The URL Standard's forbidden-domain-code-point check is not made here: it is the host
// parser's next step. An empty result is an error (kEmptyResult).
expected<std::string, Error> domain_to_ascii(std::string_view domain, bool be_strict = false);

// Punycode (RFC 3492) on code points, for the xn-- labels. Digits are written in lower case
// and read in either case; code points must be Unicode scalar values.
expected<std::string, Error> punycode_encode(std::u32string_view input);
expected<std::u32string, Error> punycode_decode(std::string_view input);

}  // namespace url::idna
