// domain_to_ascii's rules one at a time: ContextJ, bidi, mapping, normalisation, xn-- labels,
// DNS lengths and the all-ASCII carve-out. The web-platform-tests vectors leave bidi cases
// out, so this is where they are covered. Expected xn-- forms were computed with Python's
// punycode codec from the label's NFC form.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "url/idna.hpp"

namespace {

using url::idna::Error;

struct Case {
  const char* why;
  std::string_view input;                 // UTF-8
  std::optional<std::string_view> ascii;  // nullopt: fails with `error`
  Error error = Error::kEmptyResult;
};

void run(const Case* begin, const Case* end, bool be_strict = false) {
  for (const Case* c = begin; c != end; ++c) {
    const auto r = url::idna::domain_to_ascii(c->input, be_strict);
    if (c->ascii.has_value()) {
      ASSERT_TRUE(r.has_value()) << c->why << ": " << url::idna::describe(r.error());
      EXPECT_EQ(r.value(), *c->ascii) << c->why;
    } else {
      ASSERT_FALSE(r.has_value()) << c->why << ": got " << r.value();
      EXPECT_EQ(r.error(), c->error) << c->why << ": " << url::idna::describe(r.error());
    }
  }
}

template <std::size_t N>
void run(const Case (&cases)[N], bool be_strict = false) {
  run(cases, cases + N, be_strict);
}

// RFC 5892 appendix A: ZWJ only after a virama; ZWNJ after a virama or between a left- or
// dual-joining and a right- or dual-joining letter, transparent marks allowed in between.
TEST(IdnaContextJ, JoinerRules) {
  constexpr Case kCases[] = {
      {"ZWJ after virama", "\u0915\u094D\u200D\u0937", "xn--11b2ezcw70k"},
      {"ZWNJ after virama", "\u0915\u094D\u200C\u0937", "xn--11b2ezcs70k"},
      {"ZWNJ between dual-joining letters", "\u0628\u200C\u0628", "xn--ngba799q"},
      {"ZWNJ with transparent marks on both sides", "\u0628\u064E\u200C\u064E\u0628", "xn--ngba7ia3604a"},
      {"ZWNJ between dual- and right-joining", "\u0644\u200C\u0627", "xn--mgb1ds31i"},
      {"ZWJ between letters", "a\u200Db", std::nullopt, Error::kContextJ},
      {"ZWJ alone", "\u200D", std::nullopt, Error::kContextJ},
      {"ZWJ after a virama in the previous label", "\u0915\u094D.\u200D", std::nullopt, Error::kContextJ},
      {"ZWNJ in Latin", "a\u200Cb", std::nullopt, Error::kContextJ},
      {"ZWNJ after a right-joining letter", "\u0627\u200C\u0628", std::nullopt, Error::kContextJ},
      {"ZWNJ at the end", "\u0628\u200C", std::nullopt, Error::kContextJ},
      {"ZWNJ at the start", "\u200C\u0628", std::nullopt, Error::kContextJ},
      {"ZWNJ after a transparent mark with nothing joining before", "\u064E\u200C\u0628", std::nullopt,
       Error::kInvalidLabel},  // the leading mark is caught first
      {"ZWNJ with only transparent marks after", "\u0628\u200C\u064E", std::nullopt, Error::kContextJ},
  };
  run(kCases);
}

// RFC 5893 section 2, applied to every label once any label holds R, AL or AN.
TEST(IdnaBidi, RightToLeftDomains) {
  constexpr Case kCases[] = {
      {"Hebrew label", "\u05D0\u05D1", "xn--4dbc"},
      {"RTL label ending in EN", "\u05D01", "xn--1-zhc"},
      {"RTL label with AN", "\u05D0\u0661", "xn--4db40a"},
      {"RTL letter followed by NSM", "\u05D0\u05B0", "xn--7cb7d"},
      {"LTR and RTL labels side by side", "a.\u05D0", "a.xn--4db"},
      {"trailing root label", "\u05D0.", "xn--4db."},
      {"xn-- label that decodes to Hebrew, next to an LTR label", "xn--4dbc.\u00FC", "xn--4dbc.xn--tda"},
      {"L inside an RTL label", "\u05D0a", std::nullopt, Error::kBidi},
      {"R inside an LTR label", "a\u05D0", std::nullopt, Error::kBidi},
      {"EN and AN in one RTL label", "\u05D01\u0661", std::nullopt, Error::kBidi},
      {"RTL label starting with a digit", "1\u05D0", std::nullopt, Error::kBidi},
      {"RTL label ending in ES", "\u05D0-", std::nullopt, Error::kBidi},
      {"digit-first label in a bidi domain", "1a.\u05D0", std::nullopt, Error::kBidi},
      {"LTR label ending in ES in a bidi domain", "a-.\u05D0", std::nullopt, Error::kBidi},
      {"AN inside an LTR label", "a\u0661", std::nullopt, Error::kBidi},
      {"bidi domain because of an xn-- label", "1a.xn--4db.\u00FC", std::nullopt, Error::kBidi},
  };
  run(kCases);
}

TEST(IdnaBidi, LeftToRightOnlyDomainsAreNotChecked) {
  // Without R, AL or AN anywhere, a label may start with a digit or end with a hyphen.
  constexpr Case kCases[] = {
      {"digit-first label", "1\u00FC", "xn--1-eha"},
      {"label ending with a hyphen", "\u00FC-", "xn----dha"},
  };
  run(kCases);
}

TEST(IdnaMapping, MappedIgnoredDeviationDisallowed) {
  constexpr Case kCases[] = {
      {"upper case and eszett kept (nontransitional)", "Stra\u00DFe.DE", "xn--strae-oqa.de"},
      {"final sigma kept", "\u03C3\u03C2", "xn--3xab"},
      {"full-width letters and ideographic full stop", "\uFF21\uFF22\uFF23\u3002com", "abc.com"},
      {"other full stops separate labels", "a\uFF0Eb\uFF61c", "a.b.c"},
      {"soft hyphen ignored", "a\u00ADb.\u00FC", "ab.xn--tda"},
      {"variation selector ignored", "\u00FC\uFE0F", "xn--tda"},
      {"replacement character", "a\uFFFDb", std::nullopt, Error::kDisallowedCodePoint},
      {"private use", "\uE000", std::nullopt, Error::kDisallowedCodePoint},
      {"unassigned", "\U000E0080", std::nullopt, Error::kDisallowedCodePoint},
      {"only ignored code points", "\u00AD", std::nullopt, Error::kEmptyResult},
      {"leading combining mark", "\u0301a", std::nullopt, Error::kInvalidLabel},
      {"combining mark after a dot", "a.\u0301", std::nullopt, Error::kInvalidLabel},
  };
  run(kCases);
}

// Labels are NFC before validation: decomposed input composes, marks reorder by combining
// class, excluded composites stay decomposed, Hangul jamo compose by formula.
TEST(IdnaNormalisation, InputIsNormalised) {
  constexpr Case kCases[] = {
      {"a + acute composes", "a\u0301", "xn--1ca"},
      {"marks reorder before composing", "a\u0301\u0323", "xn--lsa752l"},
      {"already ordered", "a\u0323\u0301", "xn--lsa752l"},
      {"blocked by a mark of the same class", "a\u0305\u0301", "xn--a-xbbl"},
      {"composition exclusion stays decomposed", "\u0915\u093C", "xn--11b2f"},
      {"excluded composite is mapped to its decomposition", "\u0958", "xn--11b2f"},
      {"conjoining jamo compose", "\u1100\u1161\u11A8", "xn--p39a"},
      {"LV syllable + trailing jamo", "\uAC00\u11A8", "xn--p39a"},
  };
  run(kCases);
}

// Outside strict mode an all-ASCII domain is only lower-cased; its xn-- labels are checked
// when the domain has non-ASCII code points elsewhere or in strict mode.
TEST(IdnaAceLabels, CheckedUnlessTheDomainIsAscii) {
  constexpr Case kLenient[] = {
      {"undecodable xn-- passes in ASCII", "XN--A-.Example", "xn--a-.example"},
      {"xn-- of a disallowed code point passes in ASCII", "xn--a.com", "xn--a.com"},
      {"valid xn-- in a non-ASCII domain", "xn--tda.\u00FC", "xn--tda.xn--tda"},
      {"upper-case xn-- prefix and digits", "XN--TDA.\u00FC", "xn--tda.xn--tda"},
      {"xn-- that does not decode", "xn--a-.\u00FC", std::nullopt, Error::kPunycode},
      {"empty xn-- label", "xn--.\u00FC", std::nullopt, Error::kPunycode},
      {"xn-- whose delimiter has nothing before it", "xn---53h.\u00E9", std::nullopt, Error::kPunycode},
      {"xn-- that decodes to ASCII", "xn--abc-.\u00FC", std::nullopt, Error::kPunycode},
      {"non-ASCII after xn--", "xn--\u00FC", std::nullopt, Error::kPunycode},
      {"xn-- of a decomposed (not NFC) label", "xn--a-xbb.\u00FC", std::nullopt, Error::kInvalidLabel},
      {"xn-- of an upper-case letter", "xn--A-ecp.\u00FC", std::nullopt, Error::kInvalidLabel},
      {"xn-- of a disallowed code point", "xn--a.\u00FC", std::nullopt, Error::kInvalidLabel},
      {"xn-- whose label starts with xn--", "xn--xn---epa.\u00FC", std::nullopt, Error::kInvalidLabel},
      {"xn-- of a joiner without context", "xn--1ug.\u00FC", std::nullopt, Error::kContextJ},
  };
  run(kLenient);

  constexpr Case kStrict[] = {
      {"undecodable", "xn--a-.example", std::nullopt, Error::kPunycode},
      {"undecodable in a later label", "example.xn--a-", std::nullopt, Error::kPunycode},
      {"disallowed code point", "xn--a.com", std::nullopt, Error::kInvalidLabel},
      {"valid", "XN--TDA.com", "xn--tda.com"},
  };
  run(kStrict, /*be_strict=*/true);
}

TEST(IdnaDnsLength, OnlyInStrictMode) {
  const std::string l63(63, 'a');
  const std::string l64(64, 'a');
  const std::string d253 = l63 + "." + l63 + "." + l63 + "." + std::string(61, 'a');
  const std::string d254 = d253 + "a";
  const std::string d253_root = d253 + ".";
  // 60 code points whose xn-- form is 67 octets.
  const std::string long_unicode = "\u00FC" + std::string(59, 'a');
  const Case kStrict[] = {
      {"63-octet label", l63, l63},
      {"64-octet label", l64, std::nullopt, Error::kDnsLength},
      {"253 octets", d253, d253},
      {"254 octets", d254, std::nullopt, Error::kDnsLength},
      {"253 octets and the root dot", d253_root, d253_root},
      {"empty label", "a..b", std::nullopt, Error::kDnsLength},
      {"empty first label", ".a", std::nullopt, Error::kDnsLength},
      {"root only", ".", std::nullopt, Error::kDnsLength},
      {"empty", "", std::nullopt, Error::kDnsLength},
      {"the xn-- form counts, not the Unicode form", long_unicode, std::nullopt, Error::kDnsLength},
  };
  run(kStrict, /*be_strict=*/true);
  const Case kLenient[] = {
      {"64-octet label", l64, l64},
      {"254 octets", d254, d254},
      {"empty label", "a..b", "a..b"},
      {"root only", ".", "."},
      {"empty", "", std::nullopt, Error::kEmptyResult},
  };
  run(kLenient);
}

TEST(IdnaAscii, LowerCasesAndKeepsEverythingElse) {
  // Forbidden domain code points are the host parser's business: they pass through here.
  constexpr Case kCases[] = {
      {"upper case", "WWW.Example.COM", "www.example.com"},
      {"trailing dot kept", "example.com.", "example.com."},
      {"hyphens anywhere", "-a--b-.c", "-a--b-.c"},
      {"punctuation untouched", "a_b%c<d", "a_b%c<d"},
  };
  run(kCases);
}

TEST(IdnaErrors, EveryErrorHasItsOwnDescription) {
  std::set<std::string_view> seen;
  for (const Error e :
       {Error::kInvalidUtf8, Error::kDisallowedCodePoint, Error::kPunycode, Error::kInvalidLabel,
        Error::kBidi, Error::kContextJ, Error::kDnsLength, Error::kEmptyResult}) {
    const std::string_view d = url::idna::describe(e);
    EXPECT_FALSE(d.empty());
    EXPECT_TRUE(seen.insert(d).second) << d;
  }
}

}  // namespace
