// Reading a page's call from either transport. Everything here comes from the page and is
// checked before use: sizes, nesting, encodings and the identifiers' ranges.
#include <charconv>
#include <nlohmann/json.hpp>

#include "base/ascii.hpp"
#include "base/percent.hpp"
#include "base/utf8.hpp"
#include "shell/bridge.hpp"

namespace shell {
namespace {

using nlohmann::json;

constexpr std::string_view kTooDeep = "the call's payload nests too deeply";

base::expected<std::string, std::string> decode_command(std::string_view path) {
  if (path.empty() || path.front() != '/')
    return base::unexpected(std::string("the bridge address has no command"));
  auto command = base::percent_decode_strict(path.substr(1));
  if (!command)
    return base::unexpected(std::string("the command's address is not percent-encoded correctly"));
  // An empty command ("/") is a command like any other, and is refused like any other.
  if (!base::is_valid_utf8(*command)) return base::unexpected(std::string("the command is not UTF-8"));
  return std::move(*command);
}

// An identifier in JSON's integer form: "0", or digits without a leading zero; no sign,
// fraction, exponent or space.
std::optional<std::uint32_t> parse_id(std::string_view text) noexcept {
  if (text.empty() || text.size() > 10 || (text.size() > 1 && text.front() == '0')) return std::nullopt;
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<std::uint32_t> json_id(const json& object, const char* field) {
  const auto it = object.find(field);
  if (it == object.end() || !it->is_number_unsigned()) return std::nullopt;
  const auto value = it->get<std::uint64_t>();
  if (value > 0xFFFFFFFFu) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

// The call a parsed message names: its command, identifiers, key and payload.
base::expected<BridgeCall, std::string> read_message_fields(const json& message) {
  BridgeCall call;
  const auto command = message.find("cmd");
  if (command == message.end() || !command->is_string()) {
    return base::unexpected(std::string("the call names no command"));
  }
  call.command = command->get<std::string>();
  const auto callback = json_id(message, "callback");
  const auto error = json_id(message, "error");
  if (!callback || !error)
    return base::unexpected(std::string("the call's callback identifiers are missing or invalid"));
  call.callback = *callback;
  call.error = *error;
  if (const auto key = message.find(bridge_names::kKeyField); key != message.end() && key->is_string()) {
    call.key = key->get<std::string>();
  }
  call.body_kind = BridgeCall::Body::kJson;
  const auto payload = message.find("payload");
  call.body = payload == message.end() ? "{}" : payload->dump();
  return call;
}

std::string media_type(std::string_view content_type) {
  const auto end = content_type.find(';');
  std::string_view type = content_type.substr(0, end);
  while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.remove_suffix(1);
  while (!type.empty() && (type.front() == ' ' || type.front() == '\t')) type.remove_prefix(1);
  return base::ascii_lower(type);
}

}  // namespace

void replace_lone_surrogate_escapes(std::string& text) noexcept {
  const auto unit_at = [&text](std::size_t at) -> int {
    if (at + 4 > text.size()) return -1;
    int unit = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const int digit = base::hex_value(text[at + k]);
      if (digit < 0) return -1;
      unit = unit * 16 + digit;
    }
    return unit;
  };
  const auto replace = [&text](std::size_t at) { text.replace(at, 4, "fffd"); };
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (!in_string) {
      in_string = c == '"';
      continue;
    }
    if (c == '"') {
      in_string = false;
      continue;
    }
    if (c != '\\') continue;
    if (i + 1 >= text.size()) return;
    if (text[i + 1] != 'u') {
      ++i;  // a two-character escape, "\\" included
      continue;
    }
    const int unit = unit_at(i + 2);
    if (unit < 0) {
      ++i;  // not an escape the parser takes; it refuses the text itself
      continue;
    }
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      const bool paired = i + 7 < text.size() && text[i + 6] == '\\' && text[i + 7] == 'u' &&
                          unit_at(i + 8) >= 0xDC00 && unit_at(i + 8) <= 0xDFFF;
      if (paired) {
        i += 11;
        continue;
      }
      replace(i + 2);
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      replace(i + 2);
    }
    i += 5;
  }
}

bool json_depth_within(std::string_view text, std::size_t limit) noexcept {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return false;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return true;
}

base::expected<BridgeCall, std::string> parse_http_call(std::string_view path, const HeaderLookup& header,
                                                        std::string_view body) {
  if (body.size() > kMaxBridgeRequestBytes)
    return base::unexpected(std::string("the call's payload is too large"));
  auto command = decode_command(path);
  if (!command) return base::unexpected(std::move(command).error());

  BridgeCall call;
  call.command = std::move(*command);
  const auto callback = parse_id(header(bridge_names::kCallbackHeader).value_or(""));
  const auto error = parse_id(header(bridge_names::kErrorHeader).value_or(""));
  if (!callback || !error)
    return base::unexpected(std::string("the call's callback identifiers are missing or invalid"));
  call.callback = *callback;
  call.error = *error;
  call.key = header(bridge_names::kKeyHeader).value_or("");

  const std::string type = media_type(header("Content-Type").value_or(""));
  if (type == "application/json") {
    if (!json_depth_within(body, kMaxBridgeJsonDepth)) return base::unexpected(std::string(kTooDeep));
    call.body.assign(body);
    // JSON.stringify writes a lone surrogate (text cut inside an emoji) as its escape, which
    // is JSON; it stands for U+FFFD here.
    replace_lone_surrogate_escapes(call.body);
    if (!json::accept(call.body))
      return base::unexpected(std::string("the call's payload is not valid JSON"));
    call.body_kind = BridgeCall::Body::kJson;
  } else if (type == "application/octet-stream") {
    call.body_kind = BridgeCall::Body::kBytes;
    call.body.assign(body);
  } else {
    return base::unexpected(std::string("the call's payload has an unsupported content type"));
  }
  return call;
}

MessageCall parse_message_call(std::string_view text) {
  MessageCall result{base::unexpected(std::string("the call's message is too large")), 0};
  if (text.size() > kMaxBridgeRequestBytes) return result;
  // The payload sits one level inside the message.
  if (!json_depth_within(text, kMaxBridgeJsonDepth + 1)) {
    result.call = base::unexpected(std::string(kTooDeep));
    return result;
  }
  std::string copy(text);
  replace_lone_surrogate_escapes(copy);
  // The key field among the top-level members, counted as the parser meets them (as far as
  // the text parses): the parsed object keeps only one of several.
  const json::parser_callback_t count_key_fields = [&result](int depth, json::parse_event_t event,
                                                             json& parsed) {
    if (depth == 1 && event == json::parse_event_t::key && parsed == bridge_names::kKeyField)
      ++result.key_fields;
    return true;
  };
  const json message = json::parse(copy, count_key_fields, false);
  if (message.is_discarded() || !message.is_object()) {
    result.call = base::unexpected(std::string("the call's message is not a JSON object"));
    return result;
  }
  result.call = read_message_fields(message);
  return result;
}

std::optional<std::uint32_t> message_error_callback(std::string_view text) {
  if (text.size() > kMaxBridgeRequestBytes || !json_depth_within(text, kMaxBridgeJsonDepth + 1))
    return std::nullopt;
  std::string copy(text);
  replace_lone_surrogate_escapes(copy);
  const json message = json::parse(copy, nullptr, false);
  if (message.is_discarded() || !message.is_object()) return std::nullopt;
  return json_id(message, "error");
}

}  // namespace shell
