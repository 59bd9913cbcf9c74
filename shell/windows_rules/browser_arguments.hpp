// The switches the web-view runtime is started with.
// Portable: the Windows backend uses them, the unit tests run them on both targets.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "url/url.hpp"

namespace shell::windows_rules {

enum class ProxyKind : std::uint8_t { kHttp, kSocks5 };

struct Proxy {
  ProxyKind kind = ProxyKind::kHttp;
  std::string host;  // as the URL serialises it (IPv6 in brackets)
  std::uint16_t port = 0;
  friend bool operator==(const Proxy&, const Proxy&) = default;
};

// An http or socks5 proxy address; any other scheme, or no host, gives none. An http
// address without a port means 80 (the parser drops the default); socks5 has no default
// in the URL standard, so 1080, the protocol's registered port, stands in.
std::optional<Proxy> proxy_from_url(const url::Url& address);

struct BrowserArgumentSettings {
  std::optional<std::string> additional_browser_args;  // replaces everything when set
  bool autoplay = true;
  std::optional<Proxy> proxy;
};

// The runtime's AdditionalBrowserArguments for a web view.
std::string browser_arguments(const BrowserArgumentSettings& settings);

}  // namespace shell::windows_rules
