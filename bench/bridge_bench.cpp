// The page bridge's request handling, as a backend drives it: a whole HTTP-transport request
// (origin check, parsing, key check, permission check, the answer with its CORS headers) and
// a whole message-transport text (parsing and the callback script). Every call is refused, so
// this is the cost a page pays per call and the cost a hostile page can make the host pay.
//
//   build/linux/bin/bridge-bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/bridge.hpp"

namespace {

constexpr std::array<std::uint8_t, 16> kKeyBytes{7, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
constexpr std::string_view kOrigin = "https://www.quillory.app";

struct Host {
  shell::BridgeKey key{kKeyBytes};
  shell::PermissionAuthority authority{shell::standard_catalogue(), shell::Grants{}};
  shell::PageBridge bridge{key, authority};
};

Host& host() {
  static Host h;
  return h;
}

bool origin_allowed(std::string_view origin) {
  return origin == kOrigin;
}

// The document a message comes from, and the origin the window trusts it with.
constexpr std::string_view kDocument = "https://www.quillory.app/inbox";
std::optional<std::string> document_origin(std::string_view document) {
  if (document != kDocument) return std::nullopt;
  return std::string(kOrigin);
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Header lookup as a backend does it: through the engine's case-insensitive header store.
struct Headers {
  std::map<std::string, std::string> by_lower_name;

  Headers(std::string_view content_type, std::string_view key) {
    by_lower_name["origin"] = std::string(kOrigin);
    by_lower_name["content-type"] = std::string(content_type);
    by_lower_name[lower(shell::bridge_names::kCallbackHeader)] = "3735928559";
    by_lower_name[lower(shell::bridge_names::kErrorHeader)] = "4023233417";
    by_lower_name[lower(shell::bridge_names::kKeyHeader)] = std::string(key);
  }
  shell::HeaderLookup lookup() const {
    return [this](std::string_view name) -> std::optional<std::string> {
      const auto it = by_lower_name.find(lower(name));
      if (it == by_lower_name.end()) return std::nullopt;
      return it->second;
    };
  }
};

// A JSON object of about `bytes` bytes ("{}" for the smallest).
std::string json_payload(std::size_t bytes) {
  if (bytes < 12) return "{}";
  std::string body = R"({"text":")";
  while (body.size() + 2 < bytes) body += "quillory ";
  body.resize(bytes - 2);
  body += "\"}";
  return body;
}

double min_of(const std::vector<double>& v) {
  return *std::min_element(v.begin(), v.end());
}

void report_bytes(benchmark::State& state, std::size_t bytes) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
  state.counters["payload_bytes"] = static_cast<double>(bytes);
}

// Serves the same request over and over, as the backend would hand it in each time.
void serve_repeatedly(benchmark::State& state, const Headers& headers, std::string_view path,
                      std::string_view body, int expected_status) {
  const shell::HeaderLookup lookup = headers.lookup();
  for (auto _ : state) {
    const shell::BridgeHttpRequest request{"POST", path, lookup, body, false};
    auto response = shell::serve_bridge_request(host().bridge, request, "main", &origin_allowed);
    if (response.status != expected_status) state.SkipWithError("the request got an unexpected status");
    benchmark::DoNotOptimize(response);
  }
}

// One refused application command over the HTTP transport, JSON payload of the given size.
void BM_HttpJsonCall(benchmark::State& state) {
  const std::string body = json_payload(static_cast<std::size_t>(state.range(0)));
  serve_repeatedly(state, Headers("application/json", host().key.script_text()), "/greet", body, 200);
  report_bytes(state, body.size());
}
BENCHMARK(BM_HttpJsonCall)
    ->ComputeStatistics("min", min_of)
    ->Arg(2)
    ->Arg(1 << 10)
    ->Arg(64 << 10)
    ->Arg(1 << 20);

// Raw bytes (an ArrayBuffer or typed array on the page's side).
void BM_HttpBytesCall(benchmark::State& state) {
  const std::string body(static_cast<std::size_t>(state.range(0)), '\x5a');
  serve_repeatedly(state, Headers("application/octet-stream", host().key.script_text()),
                   "/plugin%3Awindow%7Cstart-dragging", body, 200);
  report_bytes(state, body.size());
}
BENCHMARK(BM_HttpBytesCall)->ComputeStatistics("min", min_of)->Arg(1 << 10)->Arg(1 << 20);

// A request from an origin the window may not show: refused before anything is parsed.
void BM_HttpForeignOrigin(benchmark::State& state) {
  Headers headers("application/json", host().key.script_text());
  headers.by_lower_name["origin"] = "https://elsewhere.example";
  serve_repeatedly(state, headers, "/greet", "{}", 403);
}
BENCHMARK(BM_HttpForeignOrigin)->ComputeStatistics("min", min_of);

// The message transport: the JSON text window.ipc.postMessage hands over, to the script
// that runs the page's error callback.
void BM_MessageCall(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  // As the bridge script writes it: the key first.
  const std::string text = std::string(shell::bridge_names::kMessageHead) +
                           std::string(host().key.script_text()) +
                           R"(","callback":3735928559,"error":4023233417,"cmd":"greet","payload":)" +
                           json_payload(size) + R"(,"options":{"customProtocolIpcBlocked":true}})";
  for (auto _ : state) {
    auto script = shell::answer_message(host().bridge, text, "main", kDocument, &document_origin);
    if (!script) state.SkipWithError("the message got no answer");
    benchmark::DoNotOptimize(script);
  }
  report_bytes(state, text.size());
}
BENCHMARK(BM_MessageCall)
    ->ComputeStatistics("min", min_of)
    ->Arg(2)
    ->Arg(1 << 10)
    ->Arg(64 << 10)
    ->Arg(1 << 20);

}  // namespace

BENCHMARK_MAIN();
