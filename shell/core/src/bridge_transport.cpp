#include "shell/backend/bridge_transport.hpp"

#include "shell/error.hpp"
#include "url/url.hpp"

namespace shell {

std::optional<std::string> bridge_request_path(std::string_view address, AddressStyle style) {
  const auto parsed = url::parse(address);
  if (!parsed) return std::nullopt;
  const std::string name(bridge_names::kAddressName);
  const bool ours = style == AddressStyle::kHttpHost
                        ? parsed->protocol() == "http:" && parsed->hostname() == name + ".localhost"
                        : parsed->protocol() == name + ":" && parsed->hostname() == "localhost";
  if (!ours) return std::nullopt;
  return parsed->pathname();
}

bool BoundedBody::append(std::string_view chunk) {
  if (too_large_) return false;
  if (chunk.size() > limit_ - body_.size()) {
    too_large_ = true;
    body_.clear();
    body_.shrink_to_fit();
    return false;
  }
  body_.append(chunk);
  return true;
}

bool message_size_allowed(std::size_t length, std::string_view window) {
  if (length <= kMaxBridgeRequestBytes) return true;
  // The page script never sends one; nothing of it is read.
  report("page bridge: a message from window '" + std::string(window) + "' was larger than " +
         std::to_string(kMaxBridgeRequestBytes) + " bytes and was not carried out");
  return false;
}

}  // namespace shell
