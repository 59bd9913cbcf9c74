#include "shell/bridge_key.hpp"

#include <algorithm>

#include "shell/backend/system_random.hpp"
#include "shell/error.hpp"
#include "shell/z85.hpp"

namespace shell {

BridgeKey::BridgeKey(std::span<const std::uint8_t, kBytes> bytes) {
  const auto text = z85::encode(bytes);  // 16 bytes always encode
  std::copy_n(text->begin(), kLength, text_.begin());
}

bool BridgeKey::matches(std::string_view candidate) const noexcept {
  // Every character is looked at whatever the others hold, so the time taken says nothing
  // about how much of a guess was right. A wrong length fails at the end, not early.
  unsigned difference = candidate.size() == kLength ? 0u : 1u;
  for (std::size_t i = 0; i < kLength; ++i) {
    const char given = i < candidate.size() ? candidate[i] : '\0';
    difference |= static_cast<unsigned char>(given ^ text_[i]);
  }
  volatile unsigned result = difference;  // keeps the loop from being cut short
  return result == 0;
}

namespace {

// The drawn bytes, wiped once the key has been made from them.
struct Drawn {
  std::array<std::uint8_t, BridgeKey::kBytes> bytes{};
  Drawn() {
    if (!detail::fill_system_random(bytes)) fatal("the system's random generator gave no bridge key");
  }
  ~Drawn() {
    volatile std::uint8_t* p = bytes.data();
    for (std::size_t i = 0; i < bytes.size(); ++i) p[i] = 0;
  }
  Drawn(const Drawn&) = delete;
  Drawn& operator=(const Drawn&) = delete;
};

}  // namespace

const BridgeKey& process_bridge_key() {
  static const BridgeKey kKey{Drawn().bytes};
  return kKey;
}

}  // namespace shell
