// What both backends do with the page bridge's traffic before the portable bridge sees it:
// recognise the bridge's address, read a request body within the bridge's limit, and refuse
// a message by its size before converting it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "shell/bridge.hpp"

namespace shell {

// The path ("/<encoded command>") of a request for the bridge's address in this style
// (http://quillory-ipc.localhost/... or quillory-ipc://localhost/...); nullopt for any other
// address, or one that does not parse.
std::optional<std::string> bridge_request_path(std::string_view address, AddressStyle style);

// A request body read in chunks, kept only while it stays within the limit. Past the limit
// what was read is dropped and further chunks are ignored, so a page cannot make the host
// hold more than the limit whatever it sends.
class BoundedBody {
 public:
  explicit BoundedBody(std::size_t limit = kMaxBridgeRequestBytes) : limit_(limit) {}

  // False once the body has grown past the limit: stop reading.
  bool append(std::string_view chunk);
  bool too_large() const noexcept { return too_large_; }
  const std::string& text() const noexcept { return body_; }

 private:
  std::size_t limit_;
  std::string body_;
  bool too_large_ = false;
};

// Whether a message of `length` code units is within what the bridge reads; when it is not,
// one line on standard error names the window. No UTF-8 text is shorter than the UTF-16 text
// it comes from, so a backend may ask with the UTF-16 length before converting.
bool message_size_allowed(std::size_t length, std::string_view window);

}  // namespace shell
