// The host parser and host serializer of the URL Standard (section 3).
//
// Step comments follow the standard's numbering (as of its August 2026 review draft); steps
// that only record a validation error have no code here and are left out.
#include <cstdint>
#include <string>
#include <string_view>

#include "encode_sets.hpp"
#include "host_internal.hpp"
#include "text.hpp"
#include "url/idna.hpp"
#include "url/url.hpp"

namespace url {
namespace detail {
namespace {

// https://url.spec.whatwg.org/#ipv4-number-parser
// The IPv4 number parser. Values that do not fit are clamped to 2^32 (which fails every
// later range check the same way the exact value would). Returns false on failure.
bool parse_ipv4_number(std::string_view input, std::uint64_t& out) noexcept {
  // 1. The empty string is failure.
  if (input.empty()) return false;
  // 3. Let R be 10.
  unsigned radix = 10;
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    // 4. "0x" or "0X": remove it, and R is 16.
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    // 5. Otherwise a leading "0" of two or more code points: remove it, and R is 8.
    input.remove_prefix(1);
    radix = 8;
  }
  // 6. What is left may be empty ("0x"): the loop below does not run and the number is 0.
  // 7.–8. Failure on a code point that is not a radix-R digit; otherwise the value of the
  // digits in radix R, both in one pass.
  std::uint64_t value = 0;
  constexpr std::uint64_t kClamp = std::uint64_t{1} << 32;
  for (char ch : input) {
    const auto c = static_cast<unsigned char>(ch);
    unsigned digit = 0;
    if (radix == 16) {
      if (!is_ascii_hex(c)) return false;
      digit = static_cast<unsigned>(hex_value(c));
    } else if (radix == 10) {
      if (!is_ascii_digit(c)) return false;
      digit = c - '0';
    } else {
      if (c < '0' || c > '7') return false;
      digit = c - '0';
    }
    value = value * radix + digit;
    if (value > kClamp) value = kClamp;
  }
  // 9. Return the number (the validation-error flag has no use here).
  out = value;
  return true;
}

// ASCII only, and no label that starts with "xn--" (ASCII case-insensitively).
// Such a domain is lower-cased here without calling IDNA; the domain parser's step 5 does
// the same for every ASCII domain outside strict mode.
bool is_plain_ascii_domain(std::string_view domain) noexcept {
  bool label_start = true;
  for (std::size_t i = 0; i < domain.size(); ++i) {
    const char c = domain[i];
    if (static_cast<unsigned char>(c) >= 0x80) return false;
    if (label_start && (c == 'x' || c == 'X') && i + 3 < domain.size() && (domain[i + 1] | 0x20) == 'n' &&
        domain[i + 2] == '-' && domain[i + 3] == '-') {
      return false;
    }
    label_start = c == '.';
  }
  return true;
}

}  // namespace

// https://url.spec.whatwg.org/#ends-in-a-number-checker
// Looks at the last part only, without splitting the whole input.
bool ends_in_a_number(std::string_view input) noexcept {
  // 2.–3. parts = strictly split on "."; drop one trailing empty part (unless it is the only one).
  if (!input.empty() && input.back() == '.') {
    if (input.size() == 1) return false;  // parts would be ["", ""]: last is ""
    input.remove_suffix(1);
  }
  // 4. Let last be the last part.
  const std::size_t dot = input.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? input : input.substr(dot + 1);
  if (last.empty()) return false;
  // 5. A non-empty last part of ASCII digits only: true.
  bool all_digits = true;
  for (char c : last) {
    if (!is_ascii_digit(static_cast<unsigned char>(c))) {
      all_digits = false;
      break;
    }
  }
  if (all_digits) return true;
  // 6.–7. True if last parses as an IPv4 number, false otherwise.
  std::uint64_t ignored = 0;
  return parse_ipv4_number(last, ignored);
}

// https://url.spec.whatwg.org/#concept-ipv4-parser
// The parts are parsed as they are split off rather than collected into a list first.
expected<IPv4, Failure> parse_ipv4(std::string_view input) {
  // 2. The last part is empty (input ends in ".").
  if (!input.empty() && input.back() == '.') {
    // validation error; a trailing empty part is dropped when there is more than one part
    if (input.size() > 1) input.remove_suffix(1);
  }
  // 5. Let numbers be an empty list.
  std::uint64_t numbers[4] = {};
  std::size_t count = 0;
  std::size_t start = 0;
  // 1. and 6. Split on "." and, for each part:
  while (true) {
    const std::size_t dot = input.find('.', start);
    const std::string_view part =
        input.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // 4. More than four parts: failure (found when the fifth part is reached).
    if (count == 4) return unexpected(Failure::kInvalidHost);  // more than four parts
    // 6.1–6.2 Parse it as an IPv4 number; failure is failure.
    if (!parse_ipv4_number(part, numbers[count])) return unexpected(Failure::kInvalidHost);
    // 6.4 Append the number to numbers.
    ++count;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  // 8. Any but the last number greater than 255: failure.
  for (std::size_t i = 0; i + 1 < count; ++i) {
    if (numbers[i] > 255) return unexpected(Failure::kInvalidHost);
  }
  // 9. The last number at least 256^(5 − number of numbers): failure.
  const std::uint64_t limit = std::uint64_t{1} << (8 * (5 - count));
  if (numbers[count - 1] >= limit) return unexpected(Failure::kInvalidHost);
  // 10.–13. ipv4 is the last number plus each other number n times 256^(3 − its index).
  std::uint64_t ipv4 = numbers[count - 1];
  for (std::size_t i = 0; i + 1 < count; ++i) ipv4 += numbers[i] << (8 * (3 - i));
  // 14. Return ipv4.
  return IPv4{static_cast<std::uint32_t>(ipv4)};
}

// https://url.spec.whatwg.org/#concept-ipv6-parser
expected<IPv6, Failure> parse_ipv6(std::string_view input) {
  // 1. address: eight pieces, all 0.
  IPv6 result;
  auto& address = result.pieces;
  // 2. Let pieceIndex be 0.
  std::size_t piece_index = 0;
  // 3. Let compress be null (-1).
  int compress = -1;
  // 4. Let pointer be a pointer for input; at() gives c, -1 for the EOF code point.
  std::size_t p = 0;
  const std::size_t n = input.size();
  auto at = [&](std::size_t i) -> int { return i < n ? static_cast<unsigned char>(input[i]) : -1; };
  const auto fail = unexpected(Failure::kInvalidHost);

  // 5. c is ":".
  if (at(p) == ':') {
    // 5.1 remaining does not start with ":": failure.
    if (at(p + 1) != ':') return fail;
    // 5.2 Increase pointer by 2.
    p += 2;
    // 5.3 Increase pieceIndex by 1 and set compress to pieceIndex.
    ++piece_index;
    compress = static_cast<int>(piece_index);
  }
  // 6. While c is not the EOF code point:
  while (at(p) != -1) {
    // 6.1 pieceIndex is 8: failure.
    if (piece_index == 8) return fail;
    // 6.2 c is ":".
    if (at(p) == ':') {
      // 6.2.1 compress is non-null: failure.
      if (compress != -1) return fail;
      // 6.2.2 Increase pointer and pieceIndex by 1, set compress to pieceIndex, continue.
      ++p;
      ++piece_index;
      compress = static_cast<int>(piece_index);
      continue;
    }
    // 6.3 Let value and length be 0.
    unsigned value = 0;
    std::size_t length = 0;
    // 6.4 Up to four ASCII hex digits make value.
    while (length < 4 && is_ascii_hex(at(p))) {
      value = value * 0x10 + static_cast<unsigned>(hex_value(at(p)));
      ++p;
      ++length;
    }
    // 6.5 c is ".": an IPv4 address in the last two pieces.
    if (at(p) == '.') {
      // 6.5.1 length is 0: failure.
      if (length == 0) return fail;
      // 6.5.2 Decrease pointer by length.
      p -= length;
      // 6.5.3 pieceIndex is greater than 6: failure.
      if (piece_index > 6) return fail;
      // 6.5.4 Let numbersSeen be 0.
      int numbers_seen = 0;
      // 6.5.5 While c is not the EOF code point:
      while (at(p) != -1) {
        // 6.5.5.1 Let ipv4Piece be null (-1).
        int ipv4_piece = -1;
        // 6.5.5.2 After the first number, a "." must follow (and at most four numbers).
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return fail;
          }
        }
        // 6.5.5.3 c is not an ASCII digit: failure.
        if (!is_ascii_digit(at(p))) return fail;
        // 6.5.5.4 While c is an ASCII digit:
        while (is_ascii_digit(at(p))) {
          // 6.5.5.4.1 Let number be c as a decimal number.
          const int number = at(p) - '0';
          if (ipv4_piece == -1) {
            // 6.5.5.4.2 ipv4Piece is null: set it to number.
            ipv4_piece = number;
          } else if (ipv4_piece == 0) {
            // 6.5.5.4.3 A leading zero: failure.
            return fail;
          } else {
            // 6.5.5.4.4 Otherwise ipv4Piece × 10 + number.
            ipv4_piece = ipv4_piece * 10 + number;
          }
          // 6.5.5.4.5 ipv4Piece greater than 255: failure.
          if (ipv4_piece > 255) return fail;
          // 6.5.5.4.6 Increase pointer by 1.
          ++p;
        }
        // 6.5.5.5 address[pieceIndex] = address[pieceIndex] × 0x100 + ipv4Piece.
        address[piece_index] = static_cast<std::uint16_t>(address[piece_index] * 0x100 + ipv4_piece);
        // 6.5.5.6–6.5.5.7 Count it; after the second and fourth, move to the next piece.
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
      }
      // 6.5.6 numbersSeen is not 4: failure.
      if (numbers_seen != 4) return fail;
      // 6.5.7 Break.
      break;
    }
    if (at(p) == ':') {
      // 6.6 c is ":": increase pointer by 1; c is then EOF: failure.
      ++p;
      if (at(p) == -1) return fail;
    } else if (at(p) != -1) {
      // 6.7 Otherwise c is not EOF: failure.
      return fail;
    }
    // 6.9 Set address[pieceIndex] to value.
    address[piece_index] = static_cast<std::uint16_t>(value);
    // 6.10 Increase pieceIndex by 1.
    ++piece_index;
  }
  if (compress != -1) {
    // 7. compress is non-null: move the pieces after compress to the end.
    // 7.1 Let swaps be pieceIndex − compress.
    std::size_t swaps = piece_index - static_cast<std::size_t>(compress);
    // 7.2 Set pieceIndex to 7.
    piece_index = 7;
    // 7.3 Swap address[pieceIndex] with address[compress + swaps − 1], then decrease both.
    while (piece_index != 0 && swaps > 0) {
      std::swap(address[piece_index], address[static_cast<std::size_t>(compress) + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    // 8. Otherwise pieceIndex is not 8: failure.
    return fail;
  }
  // 9. Return address.
  return result;
}

// https://url.spec.whatwg.org/#concept-opaque-host-parser
expected<Host, Failure> parse_opaque_host(std::string_view input) {
  // 1. A forbidden host code point: failure.
  for (char c : input) {
    if (is_forbidden_host_byte(static_cast<unsigned char>(c))) return unexpected(Failure::kInvalidHost);
  }
  // The empty string is the empty host.
  if (input.empty()) return Host{EmptyHost{}};
  // 4. UTF-8 percent-encode input with the C0 control percent-encode set.
  OpaqueHost host;
  host.value.reserve(input.size());
  append_encoded(host.value, input, kC0ControlSet);
  return Host{std::move(host)};
}

// https://url.spec.whatwg.org/#concept-host-parser, steps 5 to 9 (a domain or an IPv4 address).
// The domain parser (https://url.spec.whatwg.org/#concept-domain-to-ascii) runs in step 6: its
// steps 1 to 6 in idna::domain_to_ascii (or the ASCII fast path below), 7 and 8 here.
expected<Host, Failure> parse_domain(std::string_view input) {
  // 5. Percent-decode, then "UTF-8 decode without BOM" (ill-formed bytes become U+FFFD,
  // which IDNA then rejects as disallowed). Without a "%" the input is used as it is.
  std::string decoded;
  std::string_view domain_in = input;  // the caller guarantees well-formed UTF-8
  if (input.find('%') != std::string_view::npos) {
    decoded = percent_decode(input);
    if (!is_valid_utf8(decoded)) decoded = replace_invalid_utf8(decoded);
    domain_in = decoded;
  }
  // 6.–7. asciiDomain is the result of the domain parser with beStrict false; failure is failure.
  std::string domain;
  if (is_plain_ascii_domain(domain_in)) {
    // Domain parser, step 5: with beStrict false an ASCII domain is lower-cased, whatever
    // UTS #46 would say about it.
    domain.resize(domain_in.size());
    for (std::size_t i = 0; i < domain_in.size(); ++i) domain[i] = ascii_lower(domain_in[i]);
  } else {
    auto ascii = idna::domain_to_ascii(domain_in, false);
    if (!ascii) return unexpected(Failure::kInvalidHost);
    domain = std::move(*ascii);
  }
  // Domain parser, step 7: an empty result is failure.
  if (domain.empty()) return unexpected(Failure::kInvalidHost);
  // Domain parser, step 8: a forbidden domain code point is failure.
  for (char c : domain) {
    if (is_forbidden_domain_byte(static_cast<unsigned char>(c))) return unexpected(Failure::kInvalidHost);
  }
  // 8. asciiDomain ends in a number: 8.2 return the result of IPv4-parsing it.
  if (ends_in_a_number(domain)) {
    auto v4 = parse_ipv4(domain);
    if (!v4) return unexpected(v4.error());
    return Host{*v4};
  }
  // 9. Return asciiDomain.
  return Host{Domain{std::move(domain)}};
}

// https://url.spec.whatwg.org/#concept-host-parser, steps 1 to 3; parse_domain runs the rest.
expected<Host, Failure> parse_host_impl(std::string_view input, bool is_opaque) {
  // 1. input starts with "[".
  if (!input.empty() && input.front() == '[') {
    // 1.1 input does not end with "]": failure.
    if (input.size() < 2 || input.back() != ']') return unexpected(Failure::kInvalidHost);
    // 1.2 Return the result of IPv6-parsing input without its brackets.
    auto v6 = parse_ipv6(input.substr(1, input.size() - 2));
    if (!v6) return unexpected(v6.error());
    return Host{*v6};
  }
  // 2. isOpaque: return the result of opaque-host parsing input.
  if (is_opaque) return parse_opaque_host(input);
  // 3. The standard asserts input is not empty; a caller of parse_host can pass it, and gets
  // failure.
  if (input.empty()) return unexpected(Failure::kInvalidHost);
  return parse_domain(input);
}

// https://url.spec.whatwg.org/#concept-ipv6-serializer
void append_ipv6(std::string& out, const IPv6& v6) {
  const auto& a = v6.pieces;
  // 2. Let compress be the compressed piece index
  // (https://url.spec.whatwg.org/#find-the-ipv6-address-compressed-piece-index).
  // The first longest run of two or more zero pieces is compressed.
  // Found by scanning whole runs rather than by the standard's steps, with the same result.
  int compress = -1;
  int best_len = 1;
  for (int i = 0; i < 8;) {
    if (a[static_cast<std::size_t>(i)] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && a[static_cast<std::size_t>(j)] == 0) ++j;
    if (j - i > best_len) {
      best_len = j - i;
      compress = i;
    }
    i = j;
  }
  constexpr char kHex[] = "0123456789abcdef";
  // 3. Let ignore0 be false.
  bool ignore0 = false;
  // 4. For each pieceIndex:
  for (int i = 0; i < 8; ++i) {
    const std::uint16_t piece = a[static_cast<std::size_t>(i)];
    // 4.1 ignore0 and a zero piece: continue.
    if (ignore0 && piece == 0) continue;
    // 4.2 Otherwise set ignore0 to false.
    ignore0 = false;
    // 4.3 At compress: append "::" (first piece) or ":", set ignore0, continue.
    if (compress == i) {
      out.append(i == 0 ? "::" : ":");
      ignore0 = true;
      continue;
    }
    // 4.4 Append the piece as the shortest lowercase hexadecimal number.
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const unsigned nibble = (piece >> shift) & 0xFU;
      if (nibble != 0 || started || shift == 0) {
        out.push_back(kHex[nibble]);
        started = true;
      }
    }
    // 4.5 pieceIndex is not 7: append ":".
    if (i != 7) out.push_back(':');
  }
}

// https://url.spec.whatwg.org/#concept-host-serializer, appending to out; the cases follow
// the order of Host's alternatives.
void append_host(std::string& out, const Host& host) {
  switch (host.index()) {
    case 0:
      // 3. A domain: host itself.
      out.append(std::get<Domain>(host).name);
      break;
    case 1: {
      // 1. An IPv4 address: the IPv4 serializer (https://url.spec.whatwg.org/#concept-ipv4-serializer),
      // its four numbers written from the most significant rather than prepended.
      const std::uint32_t a = std::get<IPv4>(host).address;
      for (int i = 3; i >= 0; --i) {
        out.append(std::to_string((a >> (8 * i)) & 0xFFU));
        if (i != 0) out.push_back('.');
      }
      break;
    }
    case 2:
      // 2. An IPv6 address: "[", the IPv6 serializer's output, "]".
      out.push_back('[');
      append_ipv6(out, std::get<IPv6>(host));
      out.push_back(']');
      break;
    case 3:
      // 3. An opaque host: host itself.
      out.append(std::get<OpaqueHost>(host).value);
      break;
    default:
      break;  // EmptyHost
  }
}

}  // namespace detail

// https://url.spec.whatwg.org/#concept-host-serializer
std::string serialize_host(const Host& host) {
  std::string out;
  detail::append_host(out, host);
  return out;
}

// https://url.spec.whatwg.org/#concept-host-parser
expected<Host, Failure> parse_host(std::string_view input, bool is_opaque) {
  // The public entry point accepts any bytes: ill-formed UTF-8 is replaced first, as the
  // parser does for a whole URL.
  if (!detail::is_valid_utf8(input)) {
    const std::string fixed = detail::replace_invalid_utf8(input);
    return detail::parse_host_impl(fixed, is_opaque);
  }
  return detail::parse_host_impl(input, is_opaque);
}

}  // namespace url
