// The name a download is saved under (see downloads.hpp).
#include <algorithm>

#include "base/utf8.hpp"
#include "generated/name_tables.hpp"
#include "shell/backend/downloads.hpp"

namespace shell {
namespace {

// An extension longer than this is part of the name (it would leave too little of the stem).
constexpr std::size_t kMaxExtensionBytes = 32;

bool replaced(char32_t c) {
  if (c < 0x20 || (c >= 0x7f && c <= 0x9f)) return true;  // C0, DEL and C1 (U+0085 among them)
  const auto& table = name_tables::kReplaced;
  const auto after = std::upper_bound(table.begin(), table.end(), c,
                                      [](char32_t v, const name_tables::Range& r) { return v < r.first; });
  return after != table.begin() && c <= std::prev(after)->last;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The first `limit` bytes of valid UTF-8 text or fewer, never ending inside a character.
std::string_view head(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

// "stem" and ".ext"; no extension for a name whose only dot leads, or whose extension is long.
std::pair<std::string_view, std::string_view> split_extension(std::string_view name) {
  const auto dot = name.find_last_of('.');
  if (dot == std::string_view::npos || dot == 0 || name.size() - dot > kMaxExtensionBytes) return {name, {}};
  return {name.substr(0, dot), name.substr(dot)};
}

// stem + middle + extension within the limit, the stem shortened as needed.
std::string fitted(std::string_view name, std::string_view middle, std::size_t limit) {
  const auto [stem, extension] = split_extension(name);
  const std::size_t used = middle.size() + extension.size();
  std::string out(head(stem, limit > used ? limit - used : 0));
  out.append(middle).append(extension);
  return out;
}

}  // namespace

std::string download_name(std::string_view suggested, std::size_t limit) {
  if (const auto slash = suggested.find_last_of("/\\"); slash != std::string_view::npos)
    suggested.remove_prefix(slash + 1);
  std::u32string points;
  (void)base::decode_utf8(base::replace_invalid_utf8(suggested), points);  // valid once repaired
  std::string name;
  for (const char32_t c : points) {
    if (c == '.' && name.empty()) continue;  // no hidden file
    append_utf8(name, replaced(c) ? U'_' : c);
  }
  if (name.empty()) name = "download";
  return fitted(name, {}, limit);
}

std::string numbered_download_name(std::string_view name, unsigned n, std::size_t limit) {
  if (n == 0) return std::string(name);
  return fitted(name, " (" + std::to_string(n) + ")", limit);
}

}  // namespace shell
