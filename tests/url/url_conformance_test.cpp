// The URL Standard's conformance vectors from web-platform-tests, read in place from the
// shared data folder: urltestdata.json (the URL constructor and its getters) and
// toascii.json (host parsing as the host of a special URL).
//
// Vectors that fail for a judged reason are listed in url_known_failures.txt, one per line:
//   <file> TAB <input as a JSON string> TAB <base as a JSON string or null> TAB <reason>
// A failing vector not on the list fails the test, and so does a listed vector that passes,
// so the list cannot rot.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "url/url.hpp"

namespace {

using nlohmann::json;

const std::string kDataDir = QUILLORY_SHARED_DIR "/conformance/url/";
const std::string kKnownFailuresFile = QUILLORY_SOURCE_DIR "/tests/url/url_known_failures.txt";

json load_json(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return json();
  std::stringstream ss;
  ss << in.rdbuf();
  return json::parse(ss.str(), nullptr, /*allow_exceptions=*/false);
}

// A vector's identity: file, input, base ("null" when none).
using Key = std::tuple<std::string, std::string, std::string>;

struct KnownFailures {
  std::map<Key, std::string> reasons;
  std::vector<std::string> errors;  // malformed lines
};

KnownFailures load_known_failures() {
  KnownFailures known;
  std::ifstream in(kKnownFailuresFile, std::ios::binary);
  std::string line;
  int line_no = 0;
  while (std::getline(in, line)) {
    ++line_no;
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> cols;
    std::size_t start = 0;
    for (int i = 0; i < 3; ++i) {
      const std::size_t tab = line.find('\t', start);
      if (tab == std::string::npos) break;
      cols.push_back(line.substr(start, tab - start));
      start = tab + 1;
    }
    cols.push_back(line.substr(start));
    if (cols.size() != 4) {
      known.errors.push_back("line " + std::to_string(line_no) + ": expected 4 tab-separated columns");
      continue;
    }
    const json input = json::parse(cols[1], nullptr, false);
    const json base = json::parse(cols[2], nullptr, false);
    if (!input.is_string() || !(base.is_string() || base.is_null())) {
      known.errors.push_back("line " + std::to_string(line_no) + ": input/base are not JSON strings");
      continue;
    }
    known.reasons[Key{cols[0], input.get<std::string>(), base.is_null() ? "null" : base.dump()}] = cols[3];
  }
  return known;
}

std::string quoted(const std::string& s) {
  return json(s).dump();
}

// Runs every vector of one file; `check` returns the mismatches of one vector ("" when none).
template <class Check>
void run_file(const std::string& file, Check check) {
  const json data = load_json(kDataDir + file);
  ASSERT_TRUE(data.is_array()) << "cannot read " << kDataDir + file;
  const KnownFailures known = load_known_failures();
  for (const auto& e : known.errors) ADD_FAILURE() << kKnownFailuresFile << ": " << e;

  int total = 0;
  int passed = 0;
  int known_failed = 0;
  std::set<Key> seen;
  for (const auto& v : data) {
    if (!v.is_object()) continue;
    ++total;
    const std::string input = v.at("input").get<std::string>();
    const std::string base = v.contains("base") && v["base"].is_string() ? v["base"].dump() : "null";
    const Key key{file, input, base};
    seen.insert(key);
    const std::string mismatch = check(v);
    const auto it = known.reasons.find(key);
    if (mismatch.empty()) {
      ++passed;
      if (it != known.reasons.end()) {
        ADD_FAILURE() << file << ": input " << quoted(input) << " (base " << base
                      << ") is listed as a known failure (" << it->second
                      << ") but passes: remove it from url_known_failures.txt";
      }
    } else if (it != known.reasons.end()) {
      ++known_failed;
    } else {
      ADD_FAILURE() << file << ": input " << quoted(input) << " (base " << base << "):\n" << mismatch;
    }
  }
  for (const auto& [key, reason] : known.reasons) {
    if (std::get<0>(key) == file && seen.count(key) == 0) {
      ADD_FAILURE() << "url_known_failures.txt lists " << quoted(std::get<1>(key))
                    << " which is not a vector of " << file;
    }
  }
  std::printf("[ summary  ] %s: %d vectors, %d passed, %d known failures, %d unexpected\n", file.c_str(),
              total, passed, known_failed, total - passed - known_failed);
}

void compare(std::string& out, const char* field, const std::string& got, const json& v) {
  if (!v.contains(field)) return;
  const std::string want = v[field].get<std::string>();
  if (got != want)
    out += std::string("  ") + field + ": got " + quoted(got) + ", want " + quoted(want) + "\n";
}

TEST(UrlConformance, UrlTestData) {
  run_file("urltestdata.json", [](const json& v) -> std::string {
    const std::string input = v.at("input").get<std::string>();
    const bool want_failure = v.value("failure", false);
    base::expected<url::Url, url::Failure> result = base::unexpected(url::Failure::kInvalidInput);
    if (v.contains("base") && v["base"].is_string()) {
      const auto base = url::parse(v["base"].get<std::string>());
      if (base) result = url::parse(input, &*base);  // an unparsable base makes the constructor throw
    } else {
      result = url::parse(input);
    }
    if (want_failure) {
      return result ? "  expected failure, got href " + quoted(result->href()) + "\n" : "";
    }
    if (!result)
      return std::string("  expected success, got failure: ") + std::string(url::describe(result.error())) +
             "\n";
    const url::Url& u = *result;
    std::string out;
    compare(out, "href", u.href(), v);
    compare(out, "protocol", u.protocol(), v);
    compare(out, "username", u.username, v);
    compare(out, "password", u.password, v);
    compare(out, "host", u.host_str(), v);
    compare(out, "hostname", u.hostname(), v);
    compare(out, "port", u.port_str(), v);
    compare(out, "pathname", u.pathname(), v);
    compare(out, "search", u.search(), v);
    compare(out, "hash", u.hash(), v);
    compare(out, "origin", u.origin(), v);
    // The serialisation parses back to the same record (the standard's idempotence).
    if (out.empty()) {
      const auto again = url::parse(u.href());
      if (!again || !(*again == u)) out += "  href does not re-parse to the same record\n";
    }
    return out;
  });
}

TEST(UrlConformance, ToAscii) {
  run_file("toascii.json", [](const json& v) -> std::string {
    const std::string input = v.at("input").get<std::string>();
    const auto result = url::parse("https://" + input + "/x");
    if (v["output"].is_null()) {
      return result ? "  expected failure, got host " + quoted(result->host_str()) + "\n" : "";
    }
    const std::string want = v["output"].get<std::string>();
    if (!result)
      return "  expected host " + quoted(want) +
             ", got failure: " + std::string(url::describe(result.error())) + "\n";
    std::string out;
    auto check = [&](const char* field, const std::string& got, const std::string& expected_value) {
      if (got != expected_value)
        out += std::string("  ") + field + ": got " + quoted(got) + ", want " + quoted(expected_value) + "\n";
    };
    check("host", result->host_str(), want);
    check("hostname", result->hostname(), want);
    check("pathname", result->pathname(), "/x");
    check("href", result->href(), "https://" + want + "/x");
    return out;
  });
}

}  // namespace
