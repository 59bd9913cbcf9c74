// url-probe: parses URLs given as JSON lines and prints the parsed record and the
// navigation policy's answer, one JSON line per input line. Used by the differential
// tests against other URL parsers and for looking at how a given address is treated.
//
//   in:  {"input": "...", "base": "..." | null}
//   out: {"input": ..., "href": ..., "protocol": ..., ..., "allowed": true|false}
//        {"input": ..., "failure": true, "allowed": false}
//        {"error": "..."}   (the line was not valid JSON / UTF-8 / of that shape)
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "navigation_policy.hpp"
#include "url/url.hpp"

namespace {

using nlohmann::json;

std::string dump(const json& j) {
  return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

json error_line(const std::string& why) {
  return json{{"error", why}};
}

json probe_line(const std::string& line) {
  json in = json::parse(line, nullptr, /*allow_exceptions=*/false);
  if (in.is_discarded()) return error_line("not a JSON value (or not valid UTF-8)");
  if (!in.is_object()) return error_line("expected a JSON object");
  const auto input = in.find("input");
  if (input == in.end() || !input->is_string()) return error_line("\"input\" must be a string");
  std::optional<std::string> base_text;
  if (const auto base = in.find("base"); base != in.end() && !base->is_null()) {
    if (!base->is_string()) return error_line("\"base\" must be a string or null");
    base_text = base->get<std::string>();
  }

  json out{{"input", *input}};
  std::optional<url::Url> base;
  if (base_text) {
    auto b = url::parse(*base_text);
    if (!b) {
      out["failure"] = true;
      out["allowed"] = false;
      out["reason"] = "base: " + std::string(url::describe(b.error()));
      return out;
    }
    base = std::move(*b);
  }
  auto parsed = url::parse(input->get_ref<const std::string&>(), base ? &*base : nullptr);
  if (!parsed) {
    out["failure"] = true;
    out["allowed"] = false;
    out["reason"] = std::string(url::describe(parsed.error()));
    return out;
  }
  const url::Url& u = *parsed;
  out["href"] = u.href();
  out["protocol"] = u.protocol();
  out["username"] = u.username;
  out["password"] = u.password;
  out["host"] = u.host_str();
  out["hostname"] = u.hostname();
  out["port"] = u.port_str();
  out["pathname"] = u.pathname();
  out["search"] = u.search();
  out["hash"] = u.hash();
  out["allowed"] = quillory::allows_navigation(u);
  return out;
}

}  // namespace

int main() {
  std::ios::sync_with_stdio(false);
  std::string line;
  while (std::getline(std::cin, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    std::cout << dump(probe_line(line)) << '\n';
  }
  std::cout.flush();
  return std::cout.good() ? 0 : 1;
}
