#include <gtest/gtest.h>

#include <cstdint>

#include "shell/backend/downloads.hpp"

namespace {

using shell::download_name;
using shell::numbered_download_name;

std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(DownloadName, KeepsNoFolderHiddenNameOrInvisibleCharacter) {
  const struct {
    std::string suggested;
    std::string saved;
  } cases[] = {
      {"report.pdf", "report.pdf"},
      {"Résumé ÿ 日本.txt", "Résumé ÿ 日本.txt"},
      {"../../.bashrc", "bashrc"},
      {"folder/inner/name.txt", "name.txt"},
      {"C:\\Users\\me\\evil.exe", "evil.exe"},
      {".hidden", "hidden"},
      {"...", "download"},
      {"", "download"},
      {"dir/", "download"},
      {"a\tb\nc\x7f"
       "d.txt",
       "a_b_c_d.txt"},
      {"c1\xc2\x85\xc2\x9f.txt", "c1__.txt"},                      // U+0085 NEL, U+009F
      {"line\xe2\x80\xa8para\xe2\x80\xa9.txt", "line_para_.txt"},  // U+2028, U+2029
      {"gpj\xe2\x80\xae.exe", "gpj_.exe"},                         // U+202E right-to-left override
      {"x\xe2\x81\xa6y\xe2\x80\x8bz.txt", "x_y_z.txt"},            // U+2066 isolate, U+200B zero width space
      {"soft\xc2\xadhyphen\xef\xbb\xbf.txt", "soft_hyphen_.txt"},  // U+00AD, U+FEFF (both Cf)
      {"tag\xf3\xa0\x80\x81.txt", "tag_.txt"},                     // U+E0001 language tag
      {"arabic\xd8\x80.txt", "arabic_.txt"},                       // U+0600 number sign
      {"bad\xff\xfe.txt", "bad\xef\xbf\xbd\xef\xbf\xbd.txt"},      // not UTF-8: U+FFFD each
      {"\xe2\x80\x8e.profile", "_.profile"},                       // a format character hides no dot
  };
  for (const auto& c : cases) EXPECT_EQ(download_name(c.suggested), c.saved) << c.suggested;
}

TEST(DownloadName, IsShortenedOnACharacterBoundaryKeepingItsExtension) {
  const struct {
    std::string suggested;
    std::string saved;
  } cases[] = {
      {repeat("a", 255), repeat("a", 255)},
      {repeat("a", 300), repeat("a", 255)},
      {repeat("a", 300) + ".pdf", repeat("a", 251) + ".pdf"},
      // 2-byte characters: 125 of them and the extension fill 254 bytes; half a 126th would be 255.
      {repeat("é", 150) + ".pdf", repeat("é", 125) + ".pdf"},
      {repeat("é", 150), repeat("é", 127)},
      {repeat("日", 100) + ".txt", repeat("日", 83) + ".txt"},
      {repeat("😀", 70) + ".txt", repeat("😀", 62) + ".txt"},
      // An "extension" this long is part of the name.
      {"a." + repeat("b", 300), "a." + repeat("b", 253)},
      {"archive.tar.gz", "archive.tar.gz"},
      {"", "download"},
      // Only the last extension is kept.
      {repeat("a", 260) + ".tar.gz", repeat("a", 252) + ".gz"},
  };
  for (const auto& c : cases) {
    const std::string saved = download_name(c.suggested);
    EXPECT_EQ(saved, c.saved) << c.suggested.size() << " bytes suggested";
    EXPECT_LE(saved.size(), shell::kMaxDownloadNameBytes);
  }
}

TEST(DownloadName, LeavesRoomForTheEnginesSuffix) {
  // WebKitGTK writes "<name>.wkdownload" until the download is done.
  constexpr std::size_t kLimit = shell::kMaxDownloadNameBytes - 11;
  EXPECT_EQ(download_name(repeat("a", 300) + ".txt", kLimit), repeat("a", 240) + ".txt");
  EXPECT_EQ(download_name(repeat("é", 150) + ".txt", kLimit), repeat("é", 120) + ".txt");
  EXPECT_EQ(numbered_download_name(repeat("a", 240) + ".txt", 3, kLimit), repeat("a", 236) + " (3).txt");
  EXPECT_EQ(download_name("short.txt", kLimit), "short.txt");
}

TEST(DownloadName, NumberedNamesStillFit) {
  const struct {
    std::string name;
    unsigned n;
    std::string tried;
  } cases[] = {
      {"report.pdf", 0, "report.pdf"},
      {"report.pdf", 1, "report (1).pdf"},
      {"report.pdf", 12, "report (12).pdf"},
      {"archive.tar.gz", 2, "archive.tar (2).gz"},
      {"README", 3, "README (3)"},
      {"download", 1, "download (1)"},
      {repeat("a", 251) + ".pdf", 1, repeat("a", 247) + " (1).pdf"},
      {repeat("é", 125) + ".pdf", 10, repeat("é", 123) + " (10).pdf"},
  };
  for (const auto& c : cases) {
    const std::string tried = numbered_download_name(c.name, c.n);
    EXPECT_EQ(tried, c.tried) << c.name << " #" << c.n;
    EXPECT_LE(tried.size(), shell::kMaxDownloadNameBytes);
  }
}

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;

TEST(DownloadSpace, KeepsTheLargerOfOneGiBAndFivePercentFree) {
  const struct {
    std::uint64_t size;
    std::uint64_t margin;
  } cases[] = {
      {0, kGiB},
      {100 * kMiB, kGiB},
      {20 * kGiB, kGiB},
      {21 * kGiB, kGiB + kGiB / 20},
      {1000 * kGiB, 50 * kGiB},
  };
  for (const auto& c : cases) EXPECT_EQ(shell::download_margin(c.size), c.margin) << c.size;
}

TEST(DownloadSpace, StartsOnlyWhatFitsAboveTheMarginAndStopsBeforeIt) {
  const std::uint64_t size = 100 * kGiB;  // margin 5 GiB
  const struct {
    std::uint64_t available;
    std::optional<std::uint64_t> declared;
    bool starts;
  } starts[] = {
      {6 * kGiB, std::nullopt, true},
      {6 * kGiB, kGiB, true},
      {6 * kGiB, kGiB + 1, false},
      {6 * kGiB, 0, true},
      {5 * kGiB, std::nullopt, false},  // nothing above the margin
      {5 * kGiB, 0, false},
      {kGiB, std::nullopt, false},
      {0, std::nullopt, false},
      {6 * kGiB, UINT64_MAX, false},
  };
  for (const auto& c : starts) {
    EXPECT_EQ(shell::download_may_start({size, c.available}, c.declared), c.starts)
        << c.available << " free, " << (c.declared ? std::to_string(*c.declared) : "no size") << " declared";
  }
  const struct {
    std::uint64_t available;
    std::uint64_t more;
    bool stops;
  } stops[] = {
      {6 * kGiB, kMiB, false},
      {5 * kGiB + kMiB, kMiB, false},
      {5 * kGiB + kMiB, kMiB + 1, true},
      {5 * kGiB, 0, false},
      {5 * kGiB, 1, true},
      {5 * kGiB - 1, 0, true},
      {0, 0, true},
      {6 * kGiB, UINT64_MAX, true},
  };
  for (const auto& c : stops) {
    EXPECT_EQ(shell::download_must_stop({size, c.available}, c.more), c.stops)
        << c.available << " free, " << c.more << " more";
  }
  // A small filesystem keeps the whole GiB.
  EXPECT_FALSE(shell::download_may_start({kGiB + 10 * kMiB, 0}, std::nullopt));
  EXPECT_FALSE(shell::download_may_start({kGiB + 100 * kMiB, kGiB}, std::nullopt));
  EXPECT_TRUE(shell::download_may_start({kGiB + 100 * kMiB, kGiB + kMiB}, std::nullopt));
}

TEST(DownloadBursts, APageStartsAFewUnaskedAMinuteThenTheUserIsAsked) {
  using std::chrono::seconds;
  using Verdict = shell::DownloadBursts::Verdict;
  std::chrono::steady_clock::time_point now{};
  shell::DownloadBursts bursts([&] { return now; });
  const std::string a = "https://a.test";
  const std::string b = "https://b.test";
  const struct {
    seconds at;
    const std::string& origin;
    bool by_user;
    std::optional<bool> remembered;
    Verdict verdict;
    const char* why;
  } steps[] = {
      {seconds(0), a, false, std::nullopt, Verdict::kStart, "first"},
      {seconds(1), a, false, std::nullopt, Verdict::kStart, "second"},
      {seconds(2), a, true, std::nullopt, Verdict::kStart, "the user's own, not counted"},
      {seconds(2), a, true, false, Verdict::kStart, "the user's own, even for a refused origin"},
      {seconds(3), a, false, std::nullopt, Verdict::kStart, "third"},
      {seconds(4), a, false, std::nullopt, Verdict::kAsk, "fourth within a minute"},
      {seconds(4), a, false, std::nullopt, Verdict::kAsk, "asked about again while unanswered"},
      {seconds(5), a, false, false, Verdict::kRefuse, "refused for the origin"},
      {seconds(5), a, false, true, Verdict::kStart, "allowed for the origin"},
      {seconds(5), b, false, std::nullopt, Verdict::kStart, "another origin has its own few"},
      {seconds(59), a, false, std::nullopt, Verdict::kAsk, "the first is 59 s old"},
      {seconds(60), a, false, std::nullopt, Verdict::kStart, "the first is a minute old"},
      {seconds(60), a, false, std::nullopt, Verdict::kAsk, "three again within the minute"},
      {seconds(200), a, false, false, Verdict::kStart, "a quiet page starts a few even when refused"},
  };
  for (const auto& s : steps) {
    now = std::chrono::steady_clock::time_point(s.at);
    EXPECT_EQ(bursts.on_download(s.origin, s.by_user, s.remembered), s.verdict)
        << s.why << " at " << s.at.count();
  }
}

}  // namespace
