// Punycode (RFC 3492, Bootstring with the parameters of its section 5). Arithmetic is on
// 32-bit unsigned integers; every step that could exceed them is checked first.
// Overflow handling: https://www.rfc-editor.org/rfc/rfc3492#section-6.4
//
// Step comments quote the pseudocode lines of RFC 3492 section 6, which has no numbered steps.
#include "punycode.hpp"

#include <cstdint>
#include <limits>

#include "url/idna.hpp"

namespace url::idna {
namespace detail {
namespace {

// https://www.rfc-editor.org/rfc/rfc3492#section-5
constexpr std::uint32_t kBase = 36;
constexpr std::uint32_t kTMin = 1;
constexpr std::uint32_t kTMax = 26;
constexpr std::uint32_t kSkew = 38;
constexpr std::uint32_t kDamp = 700;
constexpr std::uint32_t kInitialBias = 72;
constexpr std::uint32_t kInitialN = 0x80;
constexpr char kDelimiter = '-';
constexpr std::uint32_t kMaxInt = std::numeric_limits<std::uint32_t>::max();
constexpr char32_t kMaxCodePoint = 0x10FFFF;

// https://www.rfc-editor.org/rfc/rfc3492#section-6.1
std::uint32_t adapt(std::uint32_t delta, std::uint32_t num_points, bool first_time) noexcept {
  // "if firsttime then let delta = delta div damp else let delta = delta div 2"
  delta = first_time ? delta / kDamp : delta / 2;
  // "let delta = delta + (delta div numpoints)"
  delta += delta / num_points;
  // "let k = 0; while delta > ((base - tmin) * tmax) div 2: delta div (base - tmin), k + base"
  std::uint32_t k = 0;
  while (delta > ((kBase - kTMin) * kTMax) / 2) {
    delta /= kBase - kTMin;
    k += kBase;
  }
  // "return k + (((base - tmin + 1) * delta) div (delta + skew))"
  return k + (kBase - kTMin + 1) * delta / (delta + kSkew);
}

// Lower-case letters for 0..25, digits for 26..35: the form IDNA labels take (RFC 3492
// section 5).
char encode_digit(std::uint32_t d) noexcept {
  return static_cast<char>(d < 26 ? 'a' + d : '0' + (d - 26));
}

// Both letter cases decode (RFC 3492 section 5); anything else is not a digit.
bool decode_digit(char c, std::uint32_t& d) noexcept {
  if (c >= 'a' && c <= 'z') {
    d = static_cast<std::uint32_t>(c - 'a');
  } else if (c >= 'A' && c <= 'Z') {
    d = static_cast<std::uint32_t>(c - 'A');
  } else if (c >= '0' && c <= '9') {
    d = static_cast<std::uint32_t>(c - '0') + 26;
  } else {
    return false;
  }
  return true;
}

// "let t = tmin if k <= bias, or tmax if k >= bias + tmax, or k - bias otherwise"
// (RFC 3492 sections 6.2 and 6.3).
std::uint32_t threshold(std::uint32_t k, std::uint32_t bias) noexcept {
  if (k <= bias) return kTMin;
  if (k >= bias + kTMax) return kTMax;
  return k - bias;
}

bool is_scalar_value(char32_t c) noexcept {
  return c <= kMaxCodePoint && (c < 0xD800 || c > 0xDFFF);
}

}  // namespace

// https://www.rfc-editor.org/rfc/rfc3492#section-6.3
// Variable names follow the RFC's pseudocode: h is `handled`, b is `basic`.
bool punycode_encode_to(std::u32string_view input, std::string& output) {
  if (input.size() >= kMaxInt) return false;
  // "let h = b = the number of basic code points in the input; copy them to the output in
  // order, followed by a delimiter if b > 0"
  std::uint32_t basic = 0;
  for (const char32_t c : input) {
    if (!is_scalar_value(c)) return false;
    if (c < 0x80) {
      output.push_back(static_cast<char>(c));
      ++basic;
    }
  }
  std::uint32_t handled = basic;
  if (basic > 0) output.push_back(kDelimiter);

  // "let n = initial_n, let delta = 0, let bias = initial_bias"
  std::uint32_t n = kInitialN;
  std::uint32_t delta = 0;
  std::uint32_t bias = kInitialBias;
  const auto total = static_cast<std::uint32_t>(input.size());
  // "while h < length(input) do begin"
  while (handled < total) {
    // "let m = the minimum {non-basic} code point >= n in the input"
    // The smallest code point not yet handled.
    std::uint32_t m = kMaxInt;
    for (const char32_t c : input) {
      if (c >= n && c < m) m = c;
    }
    // "let delta = delta + (m - n) * (h + 1), fail on overflow; let n = m"
    if (m - n > (kMaxInt - delta) / (handled + 1)) return false;
    delta += (m - n) * (handled + 1);
    n = m;
    // "for each code point c in the input (in order) do begin"
    for (const char32_t c : input) {
      // "if c < n {or c is basic} then increment delta, fail on overflow"
      if (c < n) {
        if (delta == kMaxInt) return false;
        ++delta;
      }
      // "if c == n then begin"
      if (c == n) {
        // "let q = delta; for k = base to infinity in steps of base do begin"
        std::uint32_t q = delta;
        for (std::uint32_t k = kBase;; k += kBase) {
          const std::uint32_t t = threshold(k, bias);
          // "if q < t then break"
          if (q < t) break;
          // "output the code point for digit t + ((q - t) mod (base - t))"
          output.push_back(encode_digit(t + (q - t) % (kBase - t)));
          // "let q = (q - t) div (base - t)"
          q = (q - t) / (kBase - t);
        }
        // "output the code point for digit q"
        output.push_back(encode_digit(q));
        // "let bias = adapt(delta, h + 1, test h equals b?); let delta = 0; increment h"
        bias = adapt(delta, handled + 1, handled == basic);
        delta = 0;
        ++handled;
      }
    }
    // "increment delta and n" (each checked for overflow)
    if (delta == kMaxInt || n == kMaxInt) return false;
    ++delta;
    ++n;
  }
  return true;
}

// https://www.rfc-editor.org/rfc/rfc3492#section-6.2
bool punycode_decode_to(std::string_view input, std::u32string& output) {
  // "let output = an empty string indexed from 0"
  output.clear();
  // "consume all code points before the last delimiter (if there is one) and copy them to
  // output, fail on any non-basic code point; if more than zero code points were consumed
  // then consume one more (which will be the last delimiter)"
  // Everything before the last delimiter is basic code points, copied as they are. A
  // delimiter with nothing before it is not consumed: it is read (and refused) as a digit, so
  // "-53h" is no second spelling of "53h".
  const std::size_t last_delim = input.rfind(kDelimiter);
  std::size_t pos = 0;
  if (last_delim != std::string_view::npos && last_delim > 0) {
    for (std::size_t j = 0; j < last_delim; ++j) {
      const auto c = static_cast<unsigned char>(input[j]);
      if (c >= 0x80) return false;
      output.push_back(c);
    }
    pos = last_delim + 1;
  }
  if (input.size() > kMaxInt / 2) return false;
  output.reserve(input.size());

  // "let n = initial_n, let i = 0, let bias = initial_bias"
  std::uint32_t n = kInitialN;
  std::uint32_t i = 0;
  std::uint32_t bias = kInitialBias;
  // "while the input is not exhausted do begin"
  while (pos < input.size()) {
    // "let oldi = i, let w = 1"
    const std::uint32_t old_i = i;
    std::uint32_t w = 1;
    // "for k = base to infinity in steps of base do begin"
    for (std::uint32_t k = kBase;; k += kBase) {
      // "consume a code point, or fail if there was none to consume"
      if (pos >= input.size()) return false;  // a truncated number
      // "let digit = the code point's digit-value, fail if it has none"
      std::uint32_t digit = 0;
      if (!decode_digit(input[pos++], digit)) return false;
      // "let i = i + digit * w, fail on overflow"
      if (digit > (kMaxInt - i) / w) return false;
      i += digit * w;
      const std::uint32_t t = threshold(k, bias);
      // "if digit < t then break"
      if (digit < t) break;
      // "let w = w * (base - t), fail on overflow"
      if (w > kMaxInt / (kBase - t)) return false;
      w *= kBase - t;
    }
    // "let bias = adapt(i - oldi, length(output) + 1, test oldi is 0?)"
    const auto count = static_cast<std::uint32_t>(output.size()) + 1;
    bias = adapt(i - old_i, count, old_i == 0);
    // "let n = n + i div (length(output) + 1), fail on overflow"
    if (i / count > kMaxInt - n) return false;
    n += i / count;
    // "let i = i mod (length(output) + 1)"
    i %= count;
    // Not in the RFC: a result that is not a Unicode scalar value is failure.
    if (!is_scalar_value(n)) return false;
    // "insert n into output at position i; increment i"
    output.insert(output.begin() + i, static_cast<char32_t>(n));
    ++i;
  }
  return true;
}

}  // namespace detail

expected<std::string, Error> punycode_encode(std::u32string_view input) {
  std::string out;
  if (!detail::punycode_encode_to(input, out)) return unexpected(Error::kPunycode);
  return out;
}

expected<std::u32string, Error> punycode_decode(std::string_view input) {
  std::u32string out;
  if (!detail::punycode_decode_to(input, out)) return unexpected(Error::kPunycode);
  return out;
}

}  // namespace url::idna
