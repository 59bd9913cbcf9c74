// The page bridge, host side: the scripts every page gets, and the answer to every call a
// page makes through either transport. Portable; a backend only carries requests in and
// answers out:
//
//   HTTP transport    the backend hands serve_bridge_request() the method, path, headers
//                     and body of a request for the bridge address, and sends back the
//                     BridgeHttpResponse it gets.
//   message transport the backend hands answer_message() the string that the page gave
//                     window.ipc.postMessage with the address of the document it came
//                     from, and runs the script it gets (if any) in the page's top-level
//                     document.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/expected.hpp"
#include "shell/bridge_key.hpp"
#include "shell/context.hpp"
#include "shell/permissions.hpp"

namespace shell {

// The names a page and the host agree on. The page scripts in shell/page spell them too.
namespace bridge_names {
// The bridge address's own name: a scheme (quillory-ipc://localhost/) or a host under
// localhost (http://quillory-ipc.localhost/).
inline constexpr std::string_view kAddressName = "quillory-ipc";
inline constexpr std::string_view kMessageHandler = "quilloryIpc";
inline constexpr std::string_view kCloseHandler = "quilloryClose";
inline constexpr std::string_view kCallbackHeader = "Quillory-Callback";
inline constexpr std::string_view kErrorHeader = "Quillory-Error";
inline constexpr std::string_view kKeyHeader = "Quillory-Key";
inline constexpr std::string_view kResponseHeader = "Quillory-Response";
inline constexpr std::string_view kKeyField = "quilloryKey";
// Every message of the page script starts with this and the key, so that the key is found
// (and a wrong one refused) without parsing anything the page chose.
inline constexpr std::string_view kMessageHead = "{\"quilloryKey\":\"";
inline constexpr std::string_view kBridgeGlobal = "__QUILLORY_BRIDGE__";
// The reserved plug-in command that reads data sent over a channel; it needs no grant.
inline constexpr std::string_view kChannelFetchCommand = "plugin:__quillory|fetch-channel-data";
}  // namespace bridge_names

// The largest request body (and message text) the host reads; larger ones get an error.
inline constexpr std::size_t kMaxBridgeRequestBytes = std::size_t{4} << 20;
// JSON nested deeper than this is refused before it is parsed.
inline constexpr std::size_t kMaxBridgeJsonDepth = 128;

// How reserved names appear in addresses: Windows serves them as hosts under localhost
// (http://quillory-ipc.localhost/...), WebKitGTK as schemes (quillory-ipc://localhost/...).
enum class AddressStyle : std::uint8_t { kHttpHost, kCustomScheme };

struct PageScript {
  std::string name;  // the file it comes from, for diagnostics
  std::string source;
  bool all_frames = false;  // otherwise the top-level document only
};

// The scripts every page gets before its own, in the order they must run.
std::vector<PageScript> page_scripts(const BridgeKey& key, const SecuritySettings& security,
                                     AddressStyle style);

// For a backend whose engine cannot keep dropped files from the page by a setting: a script
// for every frame that stops drag events carrying files before the page sees them.
PageScript external_drop_guard_script();

// One call as the page made it.
struct BridgeCall {
  enum class Body : std::uint8_t { kJson, kBytes };
  std::string command;  // exactly as sent (percent-decoded from the address)
  std::string key;
  std::uint32_t callback = 0;
  std::uint32_t error = 0;
  Body body_kind = Body::kJson;
  std::string body;  // JSON text, or the raw bytes
};

// What the page's promise gets: resolved with the body when ok, rejected otherwise.
struct BridgeAnswer {
  bool ok = false;
  std::string content_type;  // "application/json", "text/plain" or "application/octet-stream"
  std::string body;

  static BridgeAnswer error(std::string text) { return {false, "text/plain", std::move(text)}; }
  friend bool operator==(const BridgeAnswer&, const BridgeAnswer&) = default;
};

// Whether a JSON text nests no deeper than `limit` (strings and escapes are skipped).
bool json_depth_within(std::string_view text, std::size_t limit) noexcept;

// Writes every escape of a lone surrogate ("\ud800" without its partner, a lone "\udc00")
// in the strings of a JSON text as "\ufffd", in place and at the same length. Browsers'
// JSON.stringify writes lone surrogates that way, and it is JSON; the parser does not
// take it.
void replace_lone_surrogate_escapes(std::string& text) noexcept;

// Parses the HTTP transport's request. `path` is the address's path ("/<encoded command>"),
// `header` looks up a request header by name (case-insensitively).
using HeaderLookup = std::function<std::optional<std::string>(std::string_view name)>;
base::expected<BridgeCall, std::string> parse_http_call(std::string_view path, const HeaderLookup& header,
                                                        std::string_view body);

// Parses the message transport's JSON text. Identifiers are JSON integers from 0 to
// 2^32 - 1 (no fraction or exponent). `key_fields` counts the key field among the
// message's top-level members as far as the text parses, even when it does not: a message
// that names it more than once is refused like one with a wrong key.
struct MessageCall {
  base::expected<BridgeCall, std::string> call;
  std::size_t key_fields = 0;
};
MessageCall parse_message_call(std::string_view text);

// The error callback a message names, if it can be read at all: where the answer to a
// malformed message goes.
std::optional<std::uint32_t> message_error_callback(std::string_view text);

// Whether a call may run: the key check, then the permission check for the window and
// origin it comes from. The program's grants are empty, so every command but the reserved
// channel-data fetch is refused, and that one finds no data.
class PageBridge {
 public:
  PageBridge(const BridgeKey& key, const PermissionAuthority& authority) : key_(key), authority_(authority) {}

  // Empty when the key is wrong: the call is not carried out, and one line without
  // either key goes to standard error.
  std::optional<BridgeAnswer> answer(const BridgeCall& call, std::string_view window,
                                     std::string_view origin) const;

  // The key check alone, done before anything else of a request is read: false (and the
  // one line on standard error) when `key` is not the bridge key.
  bool key_matches(std::string_view key, std::string_view window) const;

  // The permission name of a page command: "plugin:<name>|<command>" is "<name>:<command>",
  // an application command is its plain name.
  static std::string permission_name(std::string_view command);

 private:
  const BridgeKey& key_;
  const PermissionAuthority& authority_;
};

// Which origins may use the bridge: those whose documents the window may show.
using OriginCheck = std::function<bool(std::string_view origin)>;
// The origin a document may use the bridge as, from the document's address; nothing when
// it may not use the bridge (trusted_bridge_origin in shell/backend/navigation.hpp).
using DocumentOriginCheck = std::function<std::optional<std::string>(std::string_view document)>;

struct BridgeHttpRequest {
  std::string_view method;
  std::string_view path;
  HeaderLookup header;
  std::string_view body;
  bool body_too_large = false;  // the backend stopped reading past kMaxBridgeRequestBytes
};

struct BridgeHttpResponse {
  int status = 200;
  std::string reason;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  std::optional<std::string> header(std::string_view name) const;
};

// The HTTP transport: answers a preflight or a call. A request without an acceptable
// Origin gets 403 and no CORS headers, so the page reads nothing from it.
BridgeHttpResponse serve_bridge_request(const PageBridge& bridge, const BridgeHttpRequest& request,
                                        std::string_view window, const OriginCheck& origin_allowed);

// The message transport: the script that runs the page's callback for the answer, or empty
// when the message is not carried out at all: from a `document` that trusted_origin gives
// no origin (nothing is read of the text, nothing said), larger than
// kMaxBridgeRequestBytes, not starting with kMessageHead and the bridge key (one line on
// standard error for either), or naming no error callback that can be read. The call is
// put to the permissions as coming from the origin trusted_origin gives.
std::optional<std::string> answer_message(const PageBridge& bridge, std::string_view text,
                                          std::string_view window, std::string_view document,
                                          const DocumentOriginCheck& trusted_origin);

}  // namespace shell
