// UTS #46 ToASCII with the options the URL Standard's "domain to ASCII" fixes:
// CheckHyphens=false, CheckBidi=true, CheckJoiners=true, UseSTD3ASCIIRules=false,
// Transitional_Processing=false, IgnoreInvalidPunycode=false, VerifyDnsLength=be_strict.
// (The URL Standard's domain parser, https://url.spec.whatwg.org/#concept-domain-to-ascii,
// also sets CheckHyphens and UseSTD3ASCIIRules to beStrict; here be_strict turns on the DNS
// length limits only. The URL parser always passes false.)
//
// Every error makes the whole domain fail, so processing stops at the first one, rather
// than recording it and going on as UTS #46 does.
#include "url/idna.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/ascii.hpp"
#include "base/utf8.hpp"
#include "idna_unicode.hpp"
#include "punycode.hpp"

namespace url::idna {
namespace {

using tables::Bidi;
using tables::Joining;

constexpr char32_t kZwnj = 0x200C;
constexpr char32_t kZwj = 0x200D;
constexpr std::uint8_t kViramaClass = 9;
constexpr std::size_t kMaxDnsLabel = 63;
constexpr std::size_t kMaxDnsDomain = 253;

template <class Char>
bool is_ascii(std::basic_string_view<Char> s) noexcept {
  return std::all_of(s.begin(), s.end(), [](Char c) { return static_cast<std::uint32_t>(c) < 0x80; });
}

// UTS #46 Processing step 3, Break (https://www.unicode.org/reports/tr46/#ProcessingStepBreak):
// calls fn(label, is_last) for each '.'-separated label of s, an empty string being one empty
// label; stops at the first error that fn returns.
template <class Char, class Fn>
std::optional<Error> for_each_label(std::basic_string_view<Char> s, Fn&& fn) {
  for (std::size_t start = 0;;) {
    const std::size_t dot = s.find(Char('.'), start);
    const bool last = dot == std::basic_string_view<Char>::npos;
    if (auto e = fn(s.substr(start, last ? s.npos : dot - start), last)) return e;
    if (last) return std::nullopt;
    start = dot + 1;
  }
}

template <class Char>
bool starts_with_ace_prefix(std::basic_string_view<Char> label) noexcept {
  // Case-insensitive: the ASCII fast path sees labels before lower-casing.
  return label.size() >= 4 && (label[0] == 'x' || label[0] == 'X') && (label[1] == 'n' || label[1] == 'N') &&
         label[2] == '-' && label[3] == '-';
}

// ContextJ rules of RFC 5892 appendix A.1 (ZWNJ) and A.2 (ZWJ), the validity criterion
// that CheckJoiners turns on.
// https://www.rfc-editor.org/rfc/rfc5892#appendix-A.1, https://www.rfc-editor.org/rfc/rfc5892#appendix-A.2
bool joiners_ok(std::u32string_view label) noexcept {
  for (std::size_t i = 0; i < label.size(); ++i) {
    const char32_t c = label[i];
    if (c != kZwnj && c != kZwj) continue;
    // A.1 and A.2: the code point before is a virama (Canonical_Combining_Class 9): allowed.
    if (i > 0 && unicode::combining_class(label[i - 1]) == kViramaClass) continue;
    // A.2: otherwise a ZWJ is not allowed.
    if (c == kZwj) return false;
    // ZWNJ: (Joining_Type:{L,D})(Joining_Type:T)* ZWNJ (Joining_Type:T)*(Joining_Type:{R,D})
    std::size_t before = i;
    Joining left = tables::kJoiningU;
    while (before > 0) {
      left = unicode::props(label[--before]).joining;
      if (left != tables::kJoiningT) break;
    }
    if (left != tables::kJoiningL && left != tables::kJoiningD) return false;
    Joining right = tables::kJoiningU;
    for (std::size_t after = i + 1; after < label.size(); ++after) {
      right = unicode::props(label[after]).joining;
      if (right != tables::kJoiningT) break;
    }
    if (right != tables::kJoiningR && right != tables::kJoiningD) return false;
  }
  return true;
}

// The six conditions of RFC 5893 section 2, for one label of a bidi domain name.
// https://www.rfc-editor.org/rfc/rfc5893#section-2 (the validity criterion CheckBidi turns on)
bool bidi_label_ok(std::u32string_view label) noexcept {
  if (label.empty()) return true;
  const Bidi first = unicode::props(label[0]).bidi;
  const bool rtl = first == tables::kBidiR || first == tables::kBidiAL;
  if (!rtl && first != tables::kBidiL) return false;  // condition 1
  bool has_en = false;
  bool has_an = false;
  Bidi last_strong = first;  // the last character that is not NSM
  for (const char32_t c : label) {
    const Bidi b = unicode::props(c).bidi;
    switch (b) {
      case tables::kBidiES:
      case tables::kBidiCS:
      case tables::kBidiET:
      case tables::kBidiON:
      case tables::kBidiBN:
      case tables::kBidiNSM:
        break;
      case tables::kBidiEN:
        has_en = true;
        break;
      case tables::kBidiR:
      case tables::kBidiAL:
      case tables::kBidiAN:
        if (!rtl) return false;  // condition 5
        has_an = has_an || b == tables::kBidiAN;
        break;
      case tables::kBidiL:
        if (rtl) return false;  // condition 2
        break;
      default:
        return false;  // conditions 2 and 5 allow nothing else
    }
    if (b != tables::kBidiNSM) last_strong = b;
  }
  if (rtl) {
    if (has_en && has_an) return false;  // condition 4
    return last_strong == tables::kBidiR || last_strong == tables::kBidiAL ||
           last_strong == tables::kBidiEN || last_strong == tables::kBidiAN;  // condition 3
  }
  return last_strong == tables::kBidiL || last_strong == tables::kBidiEN;  // condition 6
}

// https://www.unicode.org/reports/tr46/#Validity_Criteria
// UTS #46 validity criteria for nontransitional processing, except the bidi rule, which
// needs the whole domain. `decoded` labels came from Punycode and have not been through
// mapping and normalisation, so they get the checks those steps made unnecessary.
// The hyphen criteria that CheckHyphens turns on are off.
std::optional<Error> check_label(std::u32string_view label, bool decoded) {
  // The criteria are for non-empty labels.
  if (label.empty()) return std::nullopt;
  if (decoded) {
    // The label is in NFC.
    if (!unicode::is_nfc(label)) return Error::kInvalidLabel;
    // The label contains no U+002E FULL STOP.
    if (label.find(U'.') != std::u32string_view::npos) return Error::kInvalidLabel;
    // With CheckHyphens off this is the one hyphen rule left: no "xn--" inside "xn--".
    if (starts_with_ace_prefix(label)) return Error::kInvalidLabel;
  }
  // The label does not begin with a combining mark (General_Category Mark).
  if (unicode::props(label[0]).is_mark) return Error::kInvalidLabel;
  // Each code point's status is valid or, in nontransitional processing, deviation.
  for (const char32_t c : label) {
    const tables::Status s = unicode::props(c).status;
    if (s != tables::kStatusValid && s != tables::kStatusDeviation) {
      return decoded ? Error::kInvalidLabel : Error::kDisallowedCodePoint;
    }
  }
  // CheckJoiners: the ContextJ rules.
  if (!joiners_ok(label)) return Error::kContextJ;
  return std::nullopt;
}

// Whether the domain is a "Bidi domain name" of RFC 5893: a code point of Bidi_Class R, AL
// or AN in any label.
bool has_rtl(std::u32string_view s) noexcept {
  return std::any_of(s.begin(), s.end(), [](char32_t c) {
    const Bidi b = unicode::props(c).bidi;
    return b == tables::kBidiR || b == tables::kBidiAL || b == tables::kBidiAN;
  });
}

// UTS #46 ToASCII's VerifyDnsLength check (https://www.unicode.org/reports/tr46/#ToASCII):
// labels of 1..63 octets and a name of 1..253, the root label and its dot not counted.
bool dns_length_ok(std::string_view ascii) {
  if (!ascii.empty() && ascii.back() == '.') ascii.remove_suffix(1);
  if (ascii.empty() || ascii.size() > kMaxDnsDomain) return false;
  return !for_each_label(ascii, [](std::string_view label, bool) -> std::optional<Error> {
    if (label.empty() || label.size() > kMaxDnsLabel) return Error::kDnsLength;
    return std::nullopt;
  });
}

// Plain ASCII with no label in "xn--" form comes out of UTS #46 lower-cased and otherwise
// unchanged: every ASCII code point is valid or maps to its lower case, none is a mark, a
// joiner or right-to-left. Strict mode still validates "xn--" labels, so it can take this
// path only when there are none.
bool has_ace_label(std::string_view domain) noexcept {
  for (std::size_t start = 0;; ++start) {
    if (starts_with_ace_prefix(domain.substr(start))) return true;
    start = domain.find('.', start);
    if (start == std::string_view::npos) return false;
  }
}

// ToASCII's VerifyDnsLength check when be_strict, then the domain parser's step 7: an empty
// result is failure.
expected<std::string, Error> finish(std::string ascii, bool be_strict) {
  if (be_strict && !dns_length_ok(ascii)) return unexpected(Error::kDnsLength);
  if (ascii.empty()) return unexpected(Error::kEmptyResult);
  return ascii;
}

// https://www.unicode.org/reports/tr46/#ToASCII
// Processing (https://www.unicode.org/reports/tr46/#Processing) with the options above; then
// each label with a non-ASCII code point in Punycode with "xn--" before it; VerifyDnsLength
// when be_strict; failure on any error.
expected<std::string, Error> to_ascii_full(std::string_view domain, bool be_strict) {
  std::u32string decoded;
  if (!base::decode_utf8(domain, decoded)) return unexpected(Error::kInvalidUtf8);

  // Processing step 1, Map (https://www.unicode.org/reports/tr46/#ProcessingStepMap).
  // Mapping: deviations stay (nontransitional), ignored code points go, disallowed fail.
  std::u32string mapped;
  mapped.reserve(decoded.size());
  for (const char32_t c : decoded) {
    switch (unicode::props(c).status) {
      case tables::kStatusValid:
      case tables::kStatusDeviation:
        mapped.push_back(c);
        break;
      case tables::kStatusMapped:
        unicode::append_mapping(c, mapped);
        break;
      case tables::kStatusIgnored:
        break;
      case tables::kStatusDisallowed:
        return unexpected(Error::kDisallowedCodePoint);
    }
  }
  // Processing step 2, Normalize (https://www.unicode.org/reports/tr46/#ProcessingStepNormalize):
  // NFC.
  unicode::to_nfc(mapped);

  // Processing steps 3, Break, and 4, Convert/Validate
  // (https://www.unicode.org/reports/tr46/#ProcessingStepConvertValidate).
  // Convert/validate each label; the Unicode form of the domain (xn-- labels decoded) is
  // kept for the bidi rule, which looks at all labels.
  std::u32string unicode_domain;
  unicode_domain.reserve(mapped.size());
  std::string ascii_label;
  std::u32string ulabel;
  const auto convert = [&](std::u32string_view label, bool last) -> std::optional<Error> {
    if (starts_with_ace_prefix(label)) {
      // A label that starts with "xn--": a non-ASCII code point in it is an error; the rest
      // is decoded from Punycode, and a failure is an error.
      ascii_label.clear();
      for (const char32_t c : label.substr(4)) {
        if (c >= 0x80) return Error::kPunycode;
        ascii_label.push_back(static_cast<char>(c));
      }
      if (!detail::punycode_decode_to(ascii_label, ulabel)) return Error::kPunycode;
      // An "xn--" label must stand for something that needed it: empty or all-ASCII fails.
      if (is_ascii(std::u32string_view(ulabel))) return Error::kPunycode;
      // The decoded label replaces it and must meet the validity criteria.
      if (const auto e = check_label(ulabel, true)) return e;
      unicode_domain.append(ulabel);
    } else {
      // Any other label must meet the validity criteria.
      if (const auto e = check_label(label, false)) return e;
      unicode_domain.append(label);
    }
    if (!last) unicode_domain.push_back(U'.');
    return std::nullopt;
  };
  if (const auto e = for_each_label(std::u32string_view(mapped), convert)) return unexpected(*e);

  // CheckBidi: in a Bidi domain name every label meets RFC 5893 section 2. Checked while
  // ToASCII writes each label: "xn--" and Punycode for a non-ASCII label.
  const bool bidi_domain = has_rtl(unicode_domain);
  std::string out;
  out.reserve(unicode_domain.size() + 8);
  const auto encode = [&](std::u32string_view label, bool last) -> std::optional<Error> {
    if (bidi_domain && !bidi_label_ok(label)) return Error::kBidi;
    if (is_ascii(label)) {
      for (const char32_t c : label) out.push_back(static_cast<char>(c));
    } else {
      out += "xn--";
      if (!detail::punycode_encode_to(label, out)) return Error::kPunycode;
    }
    if (!last) out.push_back('.');
    return std::nullopt;
  };
  if (const auto e = for_each_label(std::u32string_view(unicode_domain), encode)) return unexpected(*e);
  // ToASCII's VerifyDnsLength when be_strict; return the domain.
  return finish(std::move(out), be_strict);
}

}  // namespace

std::string_view describe(Error e) {
  switch (e) {
    case Error::kInvalidUtf8:
      return "the domain is not valid UTF-8";
    case Error::kDisallowedCodePoint:
      return "the domain contains a code point that IDNA disallows";
    case Error::kPunycode:
      return "an xn-- label is not valid Punycode, or does not stand for a non-ASCII label";
    case Error::kInvalidLabel:
      return "a label breaks an IDNA validity rule (normalisation, leading combining mark, xn-- form)";
    case Error::kBidi:
      return "a label of a right-to-left domain breaks the bidi rules of RFC 5893";
    case Error::kContextJ:
      return "a zero-width joiner or non-joiner stands where RFC 5892 does not allow it";
    case Error::kDnsLength:
      return "a label or the whole domain is longer than DNS allows, or a label is empty";
    case Error::kEmptyResult:
      return "the domain is empty";
  }
  return "unknown IDNA error";
}

// https://url.spec.whatwg.org/#concept-domain-to-ascii, steps 3 to 7 (the domain parser;
// steps 1–2 only record a validation error, and step 8 is in the host parser), with UTS #46
// ToASCII ("domain parser ToASCII") in to_ascii_full and step 7 in finish().
expected<std::string, Error> domain_to_ascii(std::string_view domain, bool be_strict) {
  // Outside strict mode the URL Standard lower-cases an all-ASCII domain whatever UTS #46
  // would say about it: browsers load hosts whose "xn--" labels do not decode or do not
  // validate, and so must we. Most hosts take this path; it allocates only the result.
  // 5. An ASCII domain outside strict mode is lower-cased. In strict mode one without an
  // xn-- label takes the same path, UTS #46 leaving such a domain lower-cased and unchanged.
  if (is_ascii(domain) && (!be_strict || !has_ace_label(domain))) {
    std::string out(domain.size(), '\0');
    std::transform(domain.begin(), domain.end(), out.begin(), [](char c) { return base::ascii_lower(c); });
    return finish(std::move(out), be_strict);
  }
  // 3. and 6. Otherwise UTS #46 ToASCII; failure is failure.
  return to_ascii_full(domain, be_strict);
}

}  // namespace url::idna
