// Every vector of the web-platform-tests IdnaTestV2.json: UTS #46 "domain to ASCII" as the
// URL Standard's host parser uses it. A vector listed in idna_known_failures.txt must fail,
// every other vector must pass.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include "url/idna.hpp"

namespace {

const std::string kVectors = std::string(QUILLORY_SHARED_DIR) + "/conformance/url/IdnaTestV2.json";
const std::string kKnownFailures = std::string(QUILLORY_SOURCE_DIR) + "/tests/url/idna_known_failures.txt";

// The URL Standard's forbidden domain code points, all ASCII; domain to ASCII leaves only
// ASCII behind.
bool is_forbidden_domain_code_point(char c) {
  const auto u = static_cast<unsigned char>(c);
  if (u <= 0x1F || u == 0x7F) return true;
  switch (c) {
    case ' ':
    case '#':
    case '%':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

// What the host parser makes of a domain after percent-decoding: nullopt for failure.
// (The IPv4 step is left out: the vectors exclude IPv4-like names.)
std::optional<std::string> host_after_domain_to_ascii(const std::string& input) {
  auto ascii = url::idna::domain_to_ascii(input);
  if (!ascii.has_value()) return std::nullopt;
  const std::string& s = ascii.value();
  if (s.empty()) return std::nullopt;
  for (const char c : s) {
    if (is_forbidden_domain_code_point(c)) return std::nullopt;
  }
  return s;
}

// The input as JSON would write it, so that invisible and right-to-left code points show.
std::string escaped(const std::string& s) {
  return nlohmann::json(s).dump(-1, ' ', true);
}

std::string show(const std::optional<std::string>& v) {
  return v.has_value() ? escaped(*v) : std::string("failure");
}

unsigned hex4(const std::string& s, std::size_t at) {
  if (at + 4 > s.size()) return 0;
  return static_cast<unsigned>(std::stoul(s.substr(at, 4), nullptr, 16));
}

// Two vectors hold a lone surrogate ("\ud900"), which no UTF-8 string can carry and the JSON
// parser refuses. A browser's URL parser sees such a string as a USVString, where a lone
// surrogate has become U+FFFD; this does the same to the escapes in the JSON text.
std::string replace_lone_surrogates(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 >= text.size()) {
      out.push_back(text[i]);
      continue;
    }
    if (text[i + 1] != 'u') {  // another escape: copy it whole
      out.append(text, i, 2);
      ++i;
      continue;
    }
    const unsigned unit = hex4(text, i + 2);
    const bool high = unit >= 0xD800 && unit <= 0xDBFF;
    const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
    const bool paired = high && i + 12 <= text.size() && text.compare(i + 6, 2, "\\u") == 0 &&
                        hex4(text, i + 8) >= 0xDC00 && hex4(text, i + 8) <= 0xDFFF;
    if (paired) {
      out.append(text, i, 12);
      i += 11;
    } else if (high || low) {
      out += "\\uFFFD";
      i += 5;
    } else {
      out.append(text, i, 6);
      i += 5;
    }
  }
  return out;
}

// Lines: a JSON string (the input), then the reason. '#' starts a comment line.
std::map<std::string, std::string> load_known_failures() {
  std::map<std::string, std::string> known;
  std::ifstream in(kKnownFailures);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::size_t end = 1;
    while (end < line.size() && line[end] != '"') end += line[end] == '\\' ? 2 : 1;
    const auto key = nlohmann::json::parse(line.substr(0, end + 1), nullptr, false);
    if (!key.is_string()) {
      ADD_FAILURE() << kKnownFailures << ": not a JSON string at the start of: " << line;
      continue;
    }
    known.emplace(key.get<std::string>(), end + 1 < line.size() ? line.substr(end + 1) : "");
  }
  return known;
}

TEST(IdnaConformance, EveryVectorOfIdnaTestV2) {
  std::ifstream in(kVectors);
  ASSERT_TRUE(in) << "cannot open " << kVectors;
  std::stringstream text;
  text << in.rdbuf();
  const auto vectors = nlohmann::json::parse(replace_lone_surrogates(text.str()), nullptr, false);
  ASSERT_TRUE(vectors.is_array()) << kVectors << " is not a JSON array";
  const auto known = load_known_failures();

  int passed = 0;
  int failed = 0;
  int known_failed = 0;
  int skipped = 0;
  std::set<std::string> seen;
  for (const auto& v : vectors) {
    if (!v.is_object()) continue;  // the leading comment strings
    ASSERT_TRUE(v.contains("input") && v["input"].is_string()) << v.dump();
    const std::string input = v["input"].get<std::string>();
    if (input.empty()) {
      // "https:///x" has no host to give the domain parser; the web-platform-tests harness
      // skips this vector too.
      ++skipped;
      continue;
    }
    std::optional<std::string> expected;
    if (v["output"].is_string()) expected = v["output"].get<std::string>();
    seen.insert(input);

    const auto actual = host_after_domain_to_ascii(input);
    const bool match = actual == expected;
    const auto listed = known.find(input);
    if (listed != known.end()) {
      if (match) {
        ADD_FAILURE() << "listed as a known failure but passes: " << escaped(input);
      } else {
        ++known_failed;
      }
      continue;
    }
    if (match) {
      ++passed;
    } else {
      ++failed;
      ADD_FAILURE() << "input " << escaped(input) << " (" << input << "): expected " << show(expected)
                    << ", got " << show(actual)
                    << (v.contains("comment") ? " [" + v["comment"].get<std::string>() + "]" : "");
    }
  }
  for (const auto& [input, reason] : known) {
    if (seen.count(input) == 0) ADD_FAILURE() << "known failure not among the vectors: " << escaped(input);
  }
  EXPECT_GT(passed, 0);
  std::printf("IdnaTestV2: %d passed, %d failed, %d known failures, %d skipped\n", passed, failed,
              known_failed, skipped);
}

}  // namespace
