// Answering the page's calls: the key check, the permission check, and the two transports'
// ways of carrying the answer back.
#include "shell/bridge.hpp"

#include <nlohmann/json.hpp>

#include "base/ascii.hpp"
#include "shell/backend/bridge_transport.hpp"
#include "shell/error.hpp"

namespace shell {
namespace {

using nlohmann::json;

constexpr std::string_view kNotCarriedOut = "the call was not carried out";

BridgeHttpResponse with_cors(BridgeHttpResponse response, std::string_view origin) {
  response.headers.emplace_back("Access-Control-Allow-Origin", std::string(origin));
  response.headers.emplace_back("Access-Control-Expose-Headers", std::string(bridge_names::kResponseHeader));
  response.headers.emplace_back("Vary", "Origin");
  response.headers.emplace_back("Cache-Control", "no-store");
  return response;
}

BridgeHttpResponse http_answer(int status, std::string reason, const BridgeAnswer& answer,
                               std::string_view origin) {
  BridgeHttpResponse response{status, std::move(reason), {}, answer.body};
  response.headers.emplace_back("Content-Type", answer.content_type);
  response.headers.emplace_back(std::string(bridge_names::kResponseHeader), answer.ok ? "ok" : "error");
  return with_cors(std::move(response), origin);
}

// A JavaScript expression for the answer's data, as the HTTP transport would have read it.
std::string script_value(const BridgeAnswer& answer) {
  if (answer.content_type == "application/json") return answer.body;  // JSON is a JavaScript expression
  if (answer.content_type == "text/plain")
    return json(answer.body).dump(-1, ' ', true, json::error_handler_t::replace);
  json bytes = json::array();
  for (const char c : answer.body) bytes.push_back(static_cast<unsigned char>(c));
  return bytes.dump();
}

std::string callback_script(std::uint32_t id, const BridgeAnswer& answer) {
  return "((bridge) => { if (bridge !== undefined) bridge.callbacks.run(" + std::to_string(id) + ", " +
         script_value(answer) + "); })(window." + std::string(bridge_names::kBridgeGlobal) + ");";
}

// The page script writes the identifiers right after the key: `,"callback":N,"error":M`.
// Read from there, a message too deep or too broken to parse still gets its answer. Each
// is a JSON integer (no leading zero) that ends where its member does: "12.5" or "12e0"
// names no callback.
std::optional<std::uint32_t> head_error_callback(std::string_view rest) {
  const auto number = [&rest](std::string_view field) -> std::optional<std::uint32_t> {
    if (rest.substr(0, field.size()) != field) return std::nullopt;
    rest.remove_prefix(field.size());
    std::uint64_t value = 0;
    std::size_t digits = 0;
    while (digits < rest.size() && digits < 11 && base::is_ascii_digit(rest[digits])) {
      value = value * 10 + static_cast<std::uint64_t>(rest[digits] - '0');
      ++digits;
    }
    const bool ends = digits < rest.size() && (rest[digits] == ',' || rest[digits] == '}');
    if (digits == 0 || !ends || (digits > 1 && rest.front() == '0') || value > 0xFFFFFFFFu)
      return std::nullopt;
    rest.remove_prefix(digits);
    return static_cast<std::uint32_t>(value);
  };
  if (!number(",\"callback\":")) return std::nullopt;
  return number(",\"error\":");
}

}  // namespace

std::string PageBridge::permission_name(std::string_view command) {
  constexpr std::string_view kPlugin = "plugin:";
  // A plug-in command without its "|" keeps its full text, so it can never meet an
  // application command's grant.
  if (command.substr(0, kPlugin.size()) != kPlugin) return std::string(command);
  const auto bar = command.find('|', kPlugin.size());
  if (bar == std::string_view::npos) return std::string(command);
  std::string name(command.substr(kPlugin.size()));
  name[bar - kPlugin.size()] = ':';
  return name;
}

bool PageBridge::key_matches(std::string_view key, std::string_view window) const {
  if (key_.matches(key)) return true;
  // Neither key, nor anything else the page chose, goes into the line.
  report("page bridge: a call from window '" + std::string(window) +
         "' carried a wrong key and was not carried out");
  return false;
}

std::optional<BridgeAnswer> PageBridge::answer(const BridgeCall& call, std::string_view window,
                                               std::string_view origin) const {
  if (!key_matches(call.key, window)) return std::nullopt;
  if (call.command == bridge_names::kChannelFetchCommand) {
    // Needs no grant; nothing in this program sends data over a channel.
    return BridgeAnswer::error("no data was sent over this channel");
  }
  if (!authority_.allows(permission_name(call.command), window, origin)) {
    return BridgeAnswer::error("Command " + call.command + " not allowed by ACL");
  }
  return BridgeAnswer::error("Command " + call.command + " has no handler");
}

std::optional<std::string> BridgeHttpResponse::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (base::equals_ignoring_ascii_case(key, name)) return value;
  }
  return std::nullopt;
}

BridgeHttpResponse serve_bridge_request(const PageBridge& bridge, const BridgeHttpRequest& request,
                                        std::string_view window, const OriginCheck& origin_allowed) {
  // The engine asks this handler even for requests that CORS will later hide from the page,
  // so the origin is checked here, first.
  const std::string origin = request.header("Origin").value_or("");
  if (origin.empty() || !origin_allowed(origin)) return BridgeHttpResponse{403, "Forbidden", {}, {}};

  if (request.method == "OPTIONS") {
    BridgeHttpResponse preflight{204, "No Content", {}, {}};
    preflight.headers.emplace_back("Access-Control-Allow-Methods", "POST");
    preflight.headers.emplace_back("Access-Control-Allow-Headers",
                                   "Content-Type, " + std::string(bridge_names::kCallbackHeader) + ", " +
                                       std::string(bridge_names::kErrorHeader) + ", " +
                                       std::string(bridge_names::kKeyHeader));
    preflight.headers.emplace_back("Access-Control-Max-Age", "600");
    return with_cors(std::move(preflight), origin);
  }
  // The key before anything else: a request without the right one gets the same answer
  // whatever else it holds, and nothing of it is read.
  if (!bridge.key_matches(request.header(bridge_names::kKeyHeader).value_or(""), window)) {
    return http_answer(403, "Forbidden", BridgeAnswer::error(std::string(kNotCarriedOut)), origin);
  }
  if (request.method != "POST") {
    return http_answer(405, "Method Not Allowed", BridgeAnswer::error("the bridge takes POST requests only"),
                       origin);
  }
  if (request.body_too_large) {
    return http_answer(413, "Payload Too Large", BridgeAnswer::error("the call's payload is too large"),
                       origin);
  }
  auto call = parse_http_call(request.path, request.header, request.body);
  if (!call) return http_answer(400, "Bad Request", BridgeAnswer::error(call.error()), origin);
  const auto answer = bridge.answer(*call, window, origin);
  if (!answer) return http_answer(403, "Forbidden", BridgeAnswer::error(std::string(kNotCarriedOut)), origin);
  return http_answer(200, "OK", *answer, origin);
}

std::optional<std::string> answer_message(const PageBridge& bridge, std::string_view text,
                                          std::string_view window, std::string_view document,
                                          const DocumentOriginCheck& trusted_origin) {
  // The sender first, as for the HTTP transport: a document that may not use the bridge
  // gets nothing, and nothing of what it sent is read.
  const auto origin = trusted_origin ? trusted_origin(document) : std::nullopt;
  if (!origin) return std::nullopt;
  if (!message_size_allowed(text.size(), window)) return std::nullopt;
  // The key first, at its fixed place: a wrong or missing one gets no answer at all (no
  // callback of the page runs), and nothing else of the text is parsed.
  const std::string_view head = bridge_names::kMessageHead;
  const bool headed = text.substr(0, head.size()) == head && text.size() > head.size() + BridgeKey::kLength &&
                      text[head.size() + BridgeKey::kLength] == '"';
  if (!bridge.key_matches(headed ? text.substr(head.size(), BridgeKey::kLength) : std::string_view(),
                          window)) {
    return std::nullopt;
  }
  auto [call, key_fields] = parse_message_call(text);
  // A second key field would be the one the parsed message keeps: such a message carries
  // no key of its own, whatever else it holds.
  if (key_fields > 1) {
    bridge.key_matches(std::string_view(), window);  // says so, as for a wrong key
    return std::nullopt;
  }
  if (!call) {
    auto error = head_error_callback(text.substr(head.size() + BridgeKey::kLength + 1));
    if (!error) error = message_error_callback(text);
    if (!error) return std::nullopt;  // nowhere to send the answer
    return callback_script(*error, BridgeAnswer::error(call.error()));
  }
  // The one key field is the one checked at its place above (the key's alphabet has no
  // escapes), so the key matches again here.
  const auto answer = bridge.answer(*call, window, *origin);
  if (!answer) return std::nullopt;
  return callback_script(answer->ok ? call->callback : call->error, *answer);
}

}  // namespace shell
