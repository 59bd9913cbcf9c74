// The picture every window gets when it is built without an icon of its own: the same
// heart as the executable's 32 x 32 icon, as raw pixels so that no image decoder is needed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace quillory::icons {

inline constexpr std::size_t DEFAULT_WINDOW_ICON_SIZE = 32;
inline constexpr std::size_t DEFAULT_WINDOW_ICON_BYTES =
    DEFAULT_WINDOW_ICON_SIZE * DEFAULT_WINDOW_ICON_SIZE * 4;

// Rows top to bottom, each pixel straight R, G, B, A; every alpha is 255. Constant data:
// holders refer to it instead of copying it.
extern const std::array<std::uint8_t, DEFAULT_WINDOW_ICON_BYTES> DEFAULT_WINDOW_ICON;

inline std::span<const std::uint8_t, DEFAULT_WINDOW_ICON_BYTES> default_window_icon() noexcept {
  return DEFAULT_WINDOW_ICON;
}

}  // namespace quillory::icons
