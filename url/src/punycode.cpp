// Punycode (RFC 3492, Bootstring with the parameters of its section 5). Arithmetic is on
// 32-bit unsigned integers; every step that could exceed them is checked first.
#include "punycode.hpp"

#include <cstdint>
#include <limits>

#include "url/idna.hpp"

namespace url::idna {
namespace detail {
namespace {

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

std::uint32_t adapt(std::uint32_t delta, std::uint32_t num_points, bool first_time) noexcept {
  delta = first_time ? delta / kDamp : delta / 2;
  delta += delta / num_points;
  std::uint32_t k = 0;
  while (delta > ((kBase - kTMin) * kTMax) / 2) {
    delta /= kBase - kTMin;
    k += kBase;
  }
  return k + (kBase - kTMin + 1) * delta / (delta + kSkew);
}

// Lower-case letters for 0..25, digits for 26..35: the form IDNA labels take.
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

std::uint32_t threshold(std::uint32_t k, std::uint32_t bias) noexcept {
  if (k <= bias) return kTMin;
  if (k >= bias + kTMax) return kTMax;
  return k - bias;
}

bool is_scalar_value(char32_t c) noexcept {
  return c <= kMaxCodePoint && (c < 0xD800 || c > 0xDFFF);
}

}  // namespace

bool punycode_encode_to(std::u32string_view input, std::string& output) {
  if (input.size() >= kMaxInt) return false;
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

  std::uint32_t n = kInitialN;
  std::uint32_t delta = 0;
  std::uint32_t bias = kInitialBias;
  const auto total = static_cast<std::uint32_t>(input.size());
  while (handled < total) {
    // The smallest code point not yet handled.
    std::uint32_t m = kMaxInt;
    for (const char32_t c : input) {
      if (c >= n && c < m) m = c;
    }
    if (m - n > (kMaxInt - delta) / (handled + 1)) return false;
    delta += (m - n) * (handled + 1);
    n = m;
    for (const char32_t c : input) {
      if (c < n) {
        if (delta == kMaxInt) return false;
        ++delta;
      }
      if (c == n) {
        std::uint32_t q = delta;
        for (std::uint32_t k = kBase;; k += kBase) {
          const std::uint32_t t = threshold(k, bias);
          if (q < t) break;
          output.push_back(encode_digit(t + (q - t) % (kBase - t)));
          q = (q - t) / (kBase - t);
        }
        output.push_back(encode_digit(q));
        bias = adapt(delta, handled + 1, handled == basic);
        delta = 0;
        ++handled;
      }
    }
    if (delta == kMaxInt || n == kMaxInt) return false;
    ++delta;
    ++n;
  }
  return true;
}

bool punycode_decode_to(std::string_view input, std::u32string& output) {
  output.clear();
  // Everything before the last delimiter is basic code points, copied as they are.
  const std::size_t last_delim = input.rfind(kDelimiter);
  std::size_t pos = 0;
  if (last_delim != std::string_view::npos) {
    for (std::size_t j = 0; j < last_delim; ++j) {
      const auto c = static_cast<unsigned char>(input[j]);
      if (c >= 0x80) return false;
      output.push_back(c);
    }
    pos = last_delim + 1;
  }
  if (input.size() > kMaxInt / 2) return false;
  output.reserve(input.size());

  std::uint32_t n = kInitialN;
  std::uint32_t i = 0;
  std::uint32_t bias = kInitialBias;
  while (pos < input.size()) {
    const std::uint32_t old_i = i;
    std::uint32_t w = 1;
    for (std::uint32_t k = kBase;; k += kBase) {
      if (pos >= input.size()) return false;  // a truncated number
      std::uint32_t digit = 0;
      if (!decode_digit(input[pos++], digit)) return false;
      if (digit > (kMaxInt - i) / w) return false;
      i += digit * w;
      const std::uint32_t t = threshold(k, bias);
      if (digit < t) break;
      if (w > kMaxInt / (kBase - t)) return false;
      w *= kBase - t;
    }
    const auto count = static_cast<std::uint32_t>(output.size()) + 1;
    bias = adapt(i - old_i, count, old_i == 0);
    if (i / count > kMaxInt - n) return false;
    n += i / count;
    i %= count;
    if (!is_scalar_value(n)) return false;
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
