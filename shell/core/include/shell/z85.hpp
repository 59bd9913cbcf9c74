// Z85, the ZeroMQ base-85 encoding: 4 bytes become 5 printable characters that need no
// quoting in JSON, HTML attributes or JavaScript strings.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace shell::z85 {

inline constexpr std::string_view kAlphabet =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";

// Empty when the input's length is not a multiple of 4.
std::optional<std::string> encode(std::span<const std::uint8_t> bytes);

// Empty when the length is not a multiple of 5, a character is outside the alphabet, or a
// group stands for more than 32 bits.
std::optional<std::vector<std::uint8_t>> decode(std::string_view text);

}  // namespace shell::z85
