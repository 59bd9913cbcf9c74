// NFC (UAX #15: canonical decomposition, canonical ordering, canonical composition) and the
// mapping lookup, over the generated tables.
#include "idna_unicode.hpp"

#include <algorithm>
#include <iterator>

namespace url::idna::unicode {
namespace {

// Hangul syllables decompose and compose by formula (Unicode chapter 3.12).
constexpr char32_t kSBase = 0xAC00;
constexpr char32_t kLBase = 0x1100;
constexpr char32_t kVBase = 0x1161;
constexpr char32_t kTBase = 0x11A7;
constexpr char32_t kLCount = 19;
constexpr char32_t kVCount = 21;
constexpr char32_t kTCount = 28;
constexpr char32_t kNCount = kVCount * kTCount;
constexpr char32_t kSCount = kLCount * kNCount;

// Index of the last entry of a sorted array whose value is <= key, or -1.
template <class T, std::uint32_t N>
std::ptrdiff_t floor_index(const T (&sorted)[N], T key) noexcept {
  const T* end = sorted + N;
  const T* it = std::upper_bound(sorted, end, key);
  return (it - sorted) - 1;
}

std::u32string_view decomposition(char32_t cp) noexcept {
  const std::ptrdiff_t i = floor_index(tables::kDecompFirst, static_cast<std::uint32_t>(cp));
  if (i < 0 || tables::kDecompFirst[i] != cp) return {};
  const std::uint16_t begin = tables::kDecompOffset[i];
  return {tables::kDecompPool + begin, static_cast<std::size_t>(tables::kDecompOffset[i + 1] - begin)};
}

void append_decomposed(std::u32string& out, char32_t cp) {
  if (cp >= kSBase && cp < kSBase + kSCount) {
    const char32_t s = cp - kSBase;
    out.push_back(kLBase + s / kNCount);
    out.push_back(kVBase + (s % kNCount) / kTCount);
    if (s % kTCount != 0) out.push_back(kTBase + s % kTCount);
    return;
  }
  const std::u32string_view d = decomposition(cp);
  if (d.empty()) {
    out.push_back(cp);
  } else {
    out.append(d);
  }
}

// The primary composite of a pair, or 0.
char32_t compose_pair(char32_t first, char32_t second) noexcept {
  if (first >= kLBase && first < kLBase + kLCount && second >= kVBase && second < kVBase + kVCount) {
    return kSBase + ((first - kLBase) * kVCount + (second - kVBase)) * kTCount;
  }
  if (first >= kSBase && first < kSBase + kSCount && (first - kSBase) % kTCount == 0 && second > kTBase &&
      second < kTBase + kTCount) {
    return first + (second - kTBase);
  }
  const std::uint64_t key = (static_cast<std::uint64_t>(first) << 21) | second;
  const std::ptrdiff_t i = floor_index(tables::kComposeKey, key);
  if (i < 0 || tables::kComposeKey[i] != key) return 0;
  return tables::kComposeValue[i];
}

// Stable sort of each run of non-starters by combining class. Runs are short (a handful of
// marks), so insertion sort is the right tool.
void canonical_order(std::u32string& s) {
  for (std::size_t i = 1; i < s.size(); ++i) {
    const std::uint8_t cc = combining_class(s[i]);
    if (cc == 0) continue;
    std::size_t j = i;
    while (j > 0) {
      const std::uint8_t prev = combining_class(s[j - 1]);
      if (prev <= cc) break;
      std::swap(s[j - 1], s[j]);
      --j;
    }
  }
}

void canonical_compose(std::u32string& s) {
  if (s.empty()) return;
  std::size_t out = 0;             // write position
  std::size_t starter = s.size();  // position of the last starter written, none yet
  std::uint8_t last_cc = 0;        // class of the last character written after that starter
  for (std::size_t in = 0; in < s.size(); ++in) {
    const char32_t c = s[in];
    const std::uint8_t cc = combining_class(c);
    if (starter != s.size()) {
      // Not blocked: adjacent to the starter, or every character between has a lower,
      // non-zero class.
      const bool adjacent = out == starter + 1;
      if (adjacent || (last_cc != 0 && last_cc < cc)) {
        const char32_t composite = compose_pair(s[starter], c);
        if (composite != 0) {
          s[starter] = composite;
          continue;
        }
      }
    }
    if (cc == 0) starter = out;
    last_cc = cc;
    s[out++] = c;
  }
  s.resize(out);
}

}  // namespace

// https://www.unicode.org/reports/tr46/#ProcessingStepMap for a "mapped" code point, read
// from the generated, range-compressed form of the IDNA Mapping Table.
void append_mapping(char32_t cp, std::u32string& out) {
  const std::ptrdiff_t i = floor_index(tables::kMapFirst, static_cast<std::uint32_t>(cp));
  if (i < 0) return;
  const std::uint32_t info = tables::kMapInfo[i];
  const std::uint32_t offset = cp - tables::kMapFirst[i];
  const std::uint32_t stride = ((info >> 20) & 1U) + 1;
  if (offset > (info >> 21) || offset % stride != 0) return;
  if ((info & (1U << 19)) == 0) {
    // A 19-bit two's-complement delta.
    const std::uint32_t delta = info & 0x7FFFFU;
    const std::uint32_t sign_extended = (delta & 0x40000U) != 0 ? delta | ~0x7FFFFU : delta;
    out.push_back(static_cast<char32_t>(cp + sign_extended));
    return;
  }
  out.append(tables::kMapPool + (info & 0x3FFFU), (info >> 14) & 0x1FU);
}

// https://www.unicode.org/reports/tr46/#ProcessingStepNormalize
// Text made only of code points below kNfcStableBelow is already in NFC and is left alone.
void to_nfc(std::u32string& s) {
  if (std::all_of(s.begin(), s.end(), [](char32_t c) { return c < tables::kNfcStableBelow; })) return;
  std::u32string d;
  d.reserve(s.size() + s.size() / 2);
  for (const char32_t c : s) append_decomposed(d, c);
  canonical_order(d);
  canonical_compose(d);
  s = std::move(d);
}

bool is_nfc(std::u32string_view s) {
  if (std::all_of(s.begin(), s.end(), [](char32_t c) { return c < tables::kNfcStableBelow; })) return true;
  std::u32string n(s);
  to_nfc(n);
  return n == s;
}

}  // namespace url::idna::unicode
