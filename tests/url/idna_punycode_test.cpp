// Punycode (RFC 3492) in both directions, its failure modes, and the UTF-8 decoding in front
// of domain_to_ascii.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "url/idna.hpp"

namespace {

using url::idna::Error;

struct Sample {
  const char* name;
  std::u32string_view code_points;
  std::string_view encoded;  // as this encoder writes it: digits in lower case
};

// RFC 3492 section 7.1. Sample (I) is written there with an upper-case digit as a case
// annotation; the encoder emits lower-case digits, and the decoder test below takes both.
constexpr Sample kRfc3492Samples[] = {
    {"A Arabic (Egyptian)",
     U"\u0644\u064A\u0647\u0645\u0627\u0628\u062A\u0643\u0644\u0645\u0648\u0634\u0639\u0631\u0628\u064A"
     U"\u061F",
     "egbpdaj6bu4bxfgehfvwxn"},
    {"B Chinese (simplified)", U"\u4ED6\u4EEC\u4E3A\u4EC0\u4E48\u4E0D\u8BF4\u4E2D\u6587",
     "ihqwcrb4cv8a8dqg056pqjye"},
    {"C Chinese (traditional)", U"\u4ED6\u5011\u7232\u4EC0\u9EBD\u4E0D\u8AAA\u4E2D\u6587",
     "ihqwctvzc91f659drss3x8bo0yb"},
    {"D Czech", U"Pro\u010Dprost\u011Bnemluv\u00ED\u010Desky", "Proprostnemluvesky-uyb24dma41a"},
    {"E Hebrew",
     U"\u05DC\u05DE\u05D4\u05D4\u05DD\u05E4\u05E9\u05D5\u05D8\u05DC\u05D0\u05DE\u05D3\u05D1\u05E8\u05D9\u05DD"
     U"\u05E2"
     U"\u05D1\u05E8\u05D9\u05EA",
     "4dbcagdahymbxekheh6e0a7fei0b"},
    {"F Hindi (Devanagari)",
     U"\u092F\u0939\u0932\u094B\u0917\u0939\u093F\u0928\u094D\u0926\u0940\u0915\u094D\u092F\u094B\u0902\u0928"
     U"\u0939"
     U"\u0940\u0902\u092C\u094B\u0932\u0938\u0915\u0924\u0947\u0939\u0948\u0902",
     "i1baa7eci9glrd9b2ae1bj0hfcgg6iyaf8o0a1dig0cd"},
    {"G Japanese (kanji and hiragana)",
     U"\u306A\u305C\u307F\u3093\u306A\u65E5\u672C\u8A9E\u3092\u8A71\u3057\u3066\u304F\u308C\u306A\u3044\u306E"
     U"\u304B",
     "n8jok5ay5dzabd5bym9f0cm5685rrjetr6pdxa"},
    {"H Korean (Hangul syllables)",
     U"\uC138\uACC4\uC758\uBAA8\uB4E0\uC0AC\uB78C\uB4E4\uC774\uD55C\uAD6D\uC5B4\uB97C\uC774\uD574\uD55C\uB2E4"
     U"\uBA74"
     U"\uC5BC\uB9C8\uB098\uC88B\uC744\uAE4C",
     "989aomsvi5e83db1d2a355cv1e0vak1dwrv93d5xbh15a0dt30a5jpsd879ccm6fea98c"},
    {"I Russian (Cyrillic)",
     U"\u043F\u043E\u0447\u0435\u043C\u0443\u0436\u0435\u043E\u043D\u0438\u043D\u0435\u0433\u043E\u0432\u043E"
     U"\u0440"
     U"\u044F\u0442\u043F\u043E\u0440\u0443\u0441\u0441\u043A\u0438",
     "b1abfaaepdrnnbgefbadotcwatmq2g4l"},
    {"J Spanish", U"Porqu\u00E9nopuedensimplementehablarenEspa\u00F1ol",
     "PorqunopuedensimplementehablarenEspaol-fmd56a"},
    {"K Vietnamese", U"T\u1EA1isaoh\u1ECDkh\u00F4ngth\u1EC3ch\u1EC9n\u00F3iti\u1EBFngVi\u1EC7t",
     "TisaohkhngthchnitingVit-kjcr8268qyxafd2f1b9g"},
    {"L 3nen B gumi", U"3\u5E74B\u7D44\u91D1\u516B\u5148\u751F", "3B-ww4c5e180e575a65lsy2b"},
    {"M with SUPER MONKEYS", U"\u5B89\u5BA4\u5948\u7F8E\u6075-with-SUPER-MONKEYS",
     "-with-SUPER-MONKEYS-pc58ag80a8qai00g7n9n"},
    {"N Hello Another Way", U"Hello-Another-Way-\u305D\u308C\u305E\u308C\u306E\u5834\u6240",
     "Hello-Another-Way--fc4qua05auwb3674vfr0b"},
    {"O hitotsu yane no shita 2", U"\u3072\u3068\u3064\u5C4B\u6839\u306E\u4E0B2", "2-u9tlzr9756bt3uc0v"},
    {"P Maji de Koi suru 5 byou mae", U"Maji\u3067Koi\u3059\u308B5\u79D2\u524D",
     "MajiKoi5-783gue6qz075azm5e"},
    {"Q pafii de runba", U"\u30D1\u30D5\u30A3\u30FCde\u30EB\u30F3\u30D0", "de-jg4avhby1noc0d"},
    {"R sono supiido de", U"\u305D\u306E\u30B9\u30D4\u30FC\u30C9\u3067", "d9juau41awczczp"},
    {"S ASCII only", U"-> $1.00 <-", "-> $1.00 <--"},
};

TEST(Punycode, Rfc3492SamplesEncode) {
  for (const auto& s : kRfc3492Samples) {
    const auto r = url::idna::punycode_encode(s.code_points);
    ASSERT_TRUE(r.has_value()) << s.name;
    EXPECT_EQ(r.value(), s.encoded) << s.name;
  }
}

TEST(Punycode, Rfc3492SamplesDecode) {
  for (const auto& s : kRfc3492Samples) {
    const auto r = url::idna::punycode_decode(s.encoded);
    ASSERT_TRUE(r.has_value()) << s.name;
    EXPECT_TRUE(r.value() == s.code_points) << s.name;
  }
  // Digits decode in either case (the RFC's own spelling of sample I).
  const auto mixed = url::idna::punycode_decode("b1abfaaepdrnnbgefbaDotcwatmq2g4l");
  ASSERT_TRUE(mixed.has_value());
  EXPECT_TRUE(mixed.value() == kRfc3492Samples[8].code_points);
}

TEST(Punycode, CodePointRangeEnds) {
  struct Case {
    std::string_view encoded;
    char32_t decoded;
  };
  // One code point, so the number is n - 0x80 written with the initial bias.
  constexpr Case kValid[] = {{"a", 0x80}, {"dn32g", 0x10FFFF}, {"0y0c", 0xE000}};
  for (const auto& c : kValid) {
    const auto d = url::idna::punycode_decode(c.encoded);
    ASSERT_TRUE(d.has_value()) << c.encoded;
    EXPECT_TRUE(d.value() == std::u32string(1, c.decoded)) << c.encoded;
    const auto e = url::idna::punycode_encode(std::u32string(1, c.decoded));
    ASSERT_TRUE(e.has_value()) << c.encoded;
    EXPECT_EQ(e.value(), c.encoded);
  }
}

TEST(Punycode, DecodeRejects) {
  struct Case {
    const char* why;
    std::string_view input;
  };
  constexpr Case kCases[] = {
      {"U+110000 is past the last code point", "en32g"},
      {"U+D800 is a surrogate", "ib9b"},
      {"U+DFFF is a surrogate", "zy0c"},
      {"non-basic code point before the delimiter", "\xC3\xBC-abc"},
      {"character that is no base-36 digit", "abc-d!e"},
      {"number cut short: 'b' does not end one at the first position", "b"},
      {"number cut short after the delimiter", "abc-9"},
      {"number that never ends overflows 32 bits", "99999999999999"},
      {"number overflows 32 bits before its last digit", "99999999a"},
      {"second insertion moves past the last code point", "dn32gca"},
      {"a delimiter with nothing before it is read as a digit", "-53h"},
      {"a lone delimiter is read as a digit", "-"},
  };
  for (const auto& c : kCases) {
    const auto r = url::idna::punycode_decode(c.input);
    ASSERT_FALSE(r.has_value()) << c.why;
    EXPECT_EQ(r.error(), Error::kPunycode) << c.why;
  }
}

TEST(Punycode, EncodeRejectsNonScalarValues) {
  for (const char32_t bad : {char32_t{0xD800}, char32_t{0xDFFF}, char32_t{0x110000}, char32_t{0xFFFFFFFF}}) {
    const auto r = url::idna::punycode_encode(std::u32string(U"a") + bad);
    ASSERT_FALSE(r.has_value()) << std::hex << static_cast<unsigned long>(bad);
    EXPECT_EQ(r.error(), Error::kPunycode);
  }
}

// The first delta is (code point - 0x80) * (basic count + 1); with U+10FFFF it passes 2^32
// once more than 3,854 basic code points come first. Below that the label round-trips.
TEST(Punycode, EncodeDeltaOverflowAndLongLabels) {
  std::u32string fits(3000, U'a');
  fits.push_back(0x10FFFF);
  const auto e = url::idna::punycode_encode(fits);
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e.value().substr(3000), "-7p74104y");
  const auto d = url::idna::punycode_decode(e.value());
  ASSERT_TRUE(d.has_value());
  EXPECT_TRUE(d.value() == fits);

  std::u32string overflows(4000, U'a');
  overflows.push_back(0x10FFFF);
  const auto o = url::idna::punycode_encode(overflows);
  ASSERT_FALSE(o.has_value());
  EXPECT_EQ(o.error(), Error::kPunycode);
}

TEST(Punycode, Empty) {
  const auto e = url::idna::punycode_encode(U"");
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e.value(), "");
  const auto d = url::idna::punycode_decode("");
  ASSERT_TRUE(d.has_value());
  EXPECT_TRUE(d.value().empty());
}

// The domain arrives as bytes; anything that is not well-formed UTF-8 fails cleanly.
TEST(IdnaUtf8, MalformedInputFails) {
  struct Case {
    const char* why;
    std::string_view bytes;
  };
  constexpr Case kCases[] = {
      {"lone continuation byte", "a\x80.com"},
      {"overlong two-byte '/'", "\xC0\xAF.com"},
      {"overlong three-byte '/'", "\xE0\x80\xAF.com"},
      {"overlong four-byte", "\xF0\x80\x80\xAF.com"},
      {"encoded surrogate U+D800", "\xED\xA0\x80.com"},
      {"past U+10FFFF", "\xF4\x90\x80\x80.com"},
      {"lead byte F5", "\xF5\x80\x80\x80.com"},
      {"byte FF", "a\xFF"},
      {"truncated at the end", "caf\xC3"},
      {"truncated three-byte sequence", "\xE2\x82.com"},
      {"continuation byte missing in the middle",
       "\xE2\x82"
       "a.com"},
  };
  for (const auto& c : kCases) {
    const auto r = url::idna::domain_to_ascii(c.bytes);
    ASSERT_FALSE(r.has_value()) << c.why;
    EXPECT_EQ(r.error(), Error::kInvalidUtf8) << c.why;
  }
}

TEST(IdnaUtf8, LongestFormsDecode) {
  // U+10FFFF decodes (and is then refused as disallowed, not as bad UTF-8); U+10000 and
  // U+0800 at the low ends of their forms decode and map.
  const auto max = url::idna::domain_to_ascii("\xF4\x8F\xBF\xBF");
  ASSERT_FALSE(max.has_value());
  EXPECT_EQ(max.error(), Error::kDisallowedCodePoint);
  const auto linear_b = url::idna::domain_to_ascii("\xF0\x90\x80\x80");  // U+10000
  ASSERT_TRUE(linear_b.has_value());
  EXPECT_EQ(linear_b.value(), "xn--2n7c");
  const auto samaritan = url::idna::domain_to_ascii("\xE0\xA0\x80");  // U+0800
  ASSERT_TRUE(samaritan.has_value());
  EXPECT_EQ(samaritan.value(), "xn--4tb");
}

}  // namespace
