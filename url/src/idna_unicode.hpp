// Per-code-point Unicode properties that IDNA processing needs, read from the generated
// tables, and NFC. Everything here is pure: constant tables, no state.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "generated/idna_tables.hpp"

namespace url::idna::unicode {

inline constexpr char32_t kMaxCodePoint = 0x10FFFF;

struct Props {
  tables::Status status;
  tables::Bidi bidi;
  tables::Joining joining;
  bool is_mark;                  // General_Category M (Mn, Mc, Me)
  std::uint8_t combining_class;  // Canonical_Combining_Class
};

inline std::uint32_t record(char32_t cp) noexcept {
  using namespace tables;
  if (cp > kMaxCodePoint) return kStatusDisallowed | (kBidiOther << 3);
  constexpr std::uint32_t kMask2 = (1U << kShift2) - 1;
  constexpr std::uint32_t kMask3 = (1U << kShift3) - 1;
  const std::uint32_t block2 = kStage1[cp >> (kShift2 + kShift3)];
  const std::uint32_t block3 = kStage2[(block2 << kShift2) | ((cp >> kShift3) & kMask2)];
  return kRecords[kStage3[(block3 << kShift3) | (cp & kMask3)]];
}

inline Props props(char32_t cp) noexcept {
  const std::uint32_t r = record(cp);
  return {static_cast<tables::Status>(r & 0x7U), static_cast<tables::Bidi>((r >> 3) & 0xFU),
          static_cast<tables::Joining>((r >> 7) & 0x7U), ((r >> 10) & 1U) != 0,
          static_cast<std::uint8_t>(r >> 11)};
}

inline std::uint8_t combining_class(char32_t cp) noexcept {
  return static_cast<std::uint8_t>(record(cp) >> 11);
}

// Appends the UTS #46 mapping of `cp` to `out`; `cp` must have status "mapped".
// Processing step 1, Map (https://www.unicode.org/reports/tr46/#ProcessingStepMap), with the
// IDNA Mapping Table (https://www.unicode.org/reports/tr46/#IDNA_Mapping_Table).
void append_mapping(char32_t cp, std::u32string& out);

// True when `s` is already in Normalization Form C.
bool is_nfc(std::u32string_view s);

// Replaces `s` by its NFC form: UTS #46 Processing step 2, Normalize
// (https://www.unicode.org/reports/tr46/#ProcessingStepNormalize).
void to_nfc(std::u32string& s);

}  // namespace url::idna::unicode
