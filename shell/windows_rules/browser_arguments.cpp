#include "windows_rules/browser_arguments.hpp"

namespace shell::windows_rules {

std::optional<Proxy> proxy_from_url(const url::Url& address) {
  Proxy proxy;
  std::uint16_t default_port = 0;
  if (address.scheme == "http") {
    proxy.kind = ProxyKind::kHttp;
    default_port = 80;
  } else if (address.scheme == "socks5") {
    proxy.kind = ProxyKind::kSocks5;
    default_port = 1080;
  } else {
    return std::nullopt;
  }
  if (!address.host || std::holds_alternative<url::EmptyHost>(*address.host)) return std::nullopt;
  proxy.host = url::serialize_host(*address.host);
  proxy.port = address.port.value_or(default_port);
  return proxy;
}

std::string browser_arguments(const BrowserArgumentSettings& settings) {
  if (settings.additional_browser_args) return *settings.additional_browser_args;
  // These features open windows or make requests of their own outside the page's control.
  std::string arguments = "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection";
  if (settings.autoplay) arguments += " --autoplay-policy=no-user-gesture-required";
  if (settings.proxy) {
    arguments +=
        settings.proxy->kind == ProxyKind::kHttp ? " --proxy-server=http://" : " --proxy-server=socks5://";
    arguments += settings.proxy->host;
    arguments += ':';
    arguments += std::to_string(settings.proxy->port);
  }
  return arguments;
}

}  // namespace shell::windows_rules
