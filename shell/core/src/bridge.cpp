// Answering the page's calls: the key check, the permission check, and the two transports'
// ways of carrying the answer back.
#include "shell/bridge.hpp"

#include <nlohmann/json.hpp>

#include "shell/error.hpp"

namespace shell {
namespace {

using nlohmann::json;

constexpr std::string_view kNotCarriedOut = "the call was not carried out";

std::string ascii_lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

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

std::optional<BridgeAnswer> PageBridge::answer(const BridgeCall& call, std::string_view window,
                                               std::string_view origin) const {
  if (!key_.matches(call.key)) {
    // Neither key, nor anything else the page chose, goes into the line.
    report("page bridge: a call from window '" + std::string(window) +
           "' carried a wrong key and was not carried out");
    return std::nullopt;
  }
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
  const std::string wanted = ascii_lower(name);
  for (const auto& [key, value] : headers) {
    if (ascii_lower(key) == wanted) return value;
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
                                          std::string_view window, std::string_view origin) {
  auto call = parse_message_call(text);
  if (!call) {
    const auto error = message_error_callback(text);
    if (!error) return std::nullopt;  // nowhere to send the answer
    return callback_script(*error, BridgeAnswer::error(call.error()));
  }
  const auto answer = bridge.answer(*call, window, origin);
  if (!answer) return callback_script(call->error, BridgeAnswer::error(std::string(kNotCarriedOut)));
  return callback_script(answer->ok ? call->callback : call->error, *answer);
}

}  // namespace shell
