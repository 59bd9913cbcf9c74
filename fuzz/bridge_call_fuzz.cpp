// Fuzz target: a page's call over either transport, as hostile as the fuzzer makes it. The
// host must answer or drop it, never crash, hang or read out of bounds.
//
// Input: a transport byte, then NUL-separated fields. HTTP: method, path, Origin,
// Content-Type, callback, error, key, body. Message: the message text.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/bridge.hpp"

namespace {

std::vector<std::string_view> fields(std::string_view data, std::size_t count) {
  std::vector<std::string_view> out;
  while (out.size() + 1 < count) {
    const auto end = data.find('\0');
    if (end == std::string_view::npos) break;
    out.push_back(data.substr(0, end));
    data.remove_prefix(end + 1);
  }
  out.push_back(data);
  out.resize(count);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::array<std::uint8_t, 16> kBytes{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  static const shell::BridgeKey key(kBytes);  // its text: 009c61o!#m2NH?C3>iWS
  static const shell::PermissionAuthority authority(shell::standard_catalogue(), shell::Grants{});
  static const shell::PageBridge bridge(key, authority);
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);

  if (data[0] % 2 == 0) {
    const auto f = fields(input, 8);
    const shell::HeaderLookup header = [&](std::string_view name) -> std::optional<std::string> {
      if (name == "Origin") return std::string(f[2]);
      if (name == "Content-Type") return std::string(f[3]);
      if (name == shell::bridge_names::kCallbackHeader) return std::string(f[4]);
      if (name == shell::bridge_names::kErrorHeader) return std::string(f[5]);
      if (name == shell::bridge_names::kKeyHeader) return std::string(f[6]);
      return std::nullopt;
    };
    const shell::BridgeHttpRequest request{f[0], f[1], header, f[7], (data[0] & 4) != 0};
    const auto response = shell::serve_bridge_request(bridge, request, "main", [](std::string_view origin) {
      return origin == "https://www.quillory.test";
    });
    if (response.status < 200 || response.status > 599) __builtin_trap();
  } else {
    (void)shell::answer_message(bridge, input, "main", "https://www.quillory.test/",
                                [](std::string_view) -> std::optional<std::string> {
                                  return std::string("https://www.quillory.test");
                                });
  }
  return 0;
}
