// Bytes from the operating system's random generator; each backend implements it.
#pragma once

#include <cstdint>
#include <span>

namespace shell::detail {

// Fills all of `out`, or returns false.
bool fill_system_random(std::span<std::uint8_t> out) noexcept;

}  // namespace shell::detail
