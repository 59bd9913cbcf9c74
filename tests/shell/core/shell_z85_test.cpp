#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "shell/bridge_key.hpp"
#include "shell/z85.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Vector {
  Bytes bytes;
  std::string text;
};

// ZeroMQ's published example, the extremes of one group, and a counting key.
const Vector kVectors[] = {
    {{0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B}, "HelloWorld"},
    {{0x00, 0x00, 0x00, 0x00}, "00000"},
    {{0xFF, 0xFF, 0xFF, 0xFF}, "%nSc0"},
    {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, "009c61o!#m2NH?C3>iWS"},
    {{}, ""},
};

TEST(Z85, EncodesKnownVectors) {
  for (const auto& v : kVectors) EXPECT_EQ(shell::z85::encode(v.bytes), v.text);
}

TEST(Z85, DecodesKnownVectors) {
  for (const auto& v : kVectors) EXPECT_EQ(shell::z85::decode(v.text), v.bytes) << v.text;
}

TEST(Z85, RoundTripsEveryByteValueInEveryPosition) {
  for (unsigned value = 0; value < 256; ++value) {
    for (std::size_t position = 0; position < 8; ++position) {
      Bytes bytes(8, 0x5A);
      bytes[position] = static_cast<std::uint8_t>(value);
      const auto text = shell::z85::encode(bytes);
      ASSERT_TRUE(text);
      EXPECT_EQ(shell::z85::decode(*text), bytes);
    }
  }
}

TEST(Z85, AlphabetHas85DistinctPrintableCharactersThatNeedNoQuoting) {
  const std::set<char> distinct(shell::z85::kAlphabet.begin(), shell::z85::kAlphabet.end());
  EXPECT_EQ(shell::z85::kAlphabet.size(), 85u);
  EXPECT_EQ(distinct.size(), 85u);
  for (const char c : shell::z85::kAlphabet) {
    EXPECT_TRUE(c > ' ' && c < 127) << c;
    EXPECT_EQ(std::string("\"'\\`,;_|~ ").find(c), std::string::npos) << c;
  }
}

TEST(Z85, RefusesMalformedInput) {
  EXPECT_FALSE(shell::z85::encode(Bytes{1, 2, 3}));
  EXPECT_FALSE(shell::z85::encode(Bytes{1, 2, 3, 4, 5}));
  for (const char* text : {"Hell", "HelloW", "Hello\"orld", "Hello orld", "Hello~orld", "%nSc1", "#####"}) {
    EXPECT_FALSE(shell::z85::decode(text)) << text;
  }
}

TEST(BridgeKey, IsTwentyZ85CharactersOfItsBytes) {
  std::array<std::uint8_t, 16> bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(0xF0 - i * 7);
  const shell::BridgeKey key(bytes);
  EXPECT_EQ(key.script_text().size(), shell::BridgeKey::kLength);
  EXPECT_EQ(shell::z85::decode(key.script_text()), Bytes(bytes.begin(), bytes.end()));
}

TEST(BridgeKey, MatchesOnlyItsOwnText) {
  const std::array<std::uint8_t, 16> bytes{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  const shell::BridgeKey key(bytes);
  const std::string text(key.script_text());
  ASSERT_EQ(text, "009c61o!#m2NH?C3>iWS");
  EXPECT_TRUE(key.matches(text));

  // One character off in each position, including the first and the last.
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::string changed = text;
    changed[i] = changed[i] == '0' ? '1' : '0';
    EXPECT_FALSE(key.matches(changed)) << i;
  }
  const std::string near_misses[] = {
      "",
      text.substr(0, 19),  // a prefix
      text + "0",          // a longer text that starts with the key
      text + std::string(1, '\0'),
      std::string(20, '\0'),
      text.substr(0, 10) + std::string(1, '\0') + text.substr(11),
  };
  for (const auto& candidate : near_misses) EXPECT_FALSE(key.matches(candidate)) << candidate.size();
}

}  // namespace

namespace {

// The process's key from the system's generator (getrandom, or BCryptGenRandom under Wine).
TEST(BridgeKey, ProcessKeyIsDrawnOnceFromTheSystemGenerator) {
  const shell::BridgeKey& key = shell::process_bridge_key();
  EXPECT_EQ(&key, &shell::process_bridge_key());
  const auto bytes = shell::z85::decode(key.script_text());
  ASSERT_TRUE(bytes);
  ASSERT_EQ(bytes->size(), shell::BridgeKey::kBytes);
  // All zeros (or any one repeated byte) is what a generator that wrote nothing leaves.
  EXPECT_NE(std::set<std::uint8_t>(bytes->begin(), bytes->end()).size(), 1u);
}

}  // namespace
