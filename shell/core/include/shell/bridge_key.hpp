// The page bridge's key: 16 random bytes drawn once per process, Z85-encoded. It goes into
// the bridge script of every page and comes back with every call; it is never stored,
// logged or shown.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace shell {

class BridgeKey {
 public:
  static constexpr std::size_t kBytes = 16;
  static constexpr std::size_t kLength = 20;  // Z85 characters

  // The key made from these bytes (for tests; the process's key comes from process_key()).
  explicit BridgeKey(std::span<const std::uint8_t, kBytes> bytes);

  // Whether a call's key equals this one, in time that depends only on this key's length.
  bool matches(std::string_view candidate) const noexcept;

  // The text that the bridge script carries. Nothing else may use it.
  std::string_view script_text() const noexcept { return {text_.data(), text_.size()}; }

  BridgeKey(const BridgeKey&) = delete;
  BridgeKey& operator=(const BridgeKey&) = delete;

 private:
  std::array<char, kLength> text_{};
};

// The process's key, drawn from the system's random generator on the first call (the
// application builder's creation). A generator that fails is a fatal error.
const BridgeKey& process_bridge_key();

}  // namespace shell
