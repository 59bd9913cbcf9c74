// The download folder's names are taken by creating the file: downloads of one name that
// are under way together each get a file of their own, whatever the engine has written yet.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "download_files.hpp"
#include "shell/backend/downloads.hpp"

namespace {

TEST(DownloadFiles, EachReservationTakesItsOwnNumberedFile) {
  char pattern[] = "/tmp/quillory-download-files-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string folder = pattern;
  std::set<std::string> taken;
  std::string error;
  // Nothing written by any engine in between: the reservation alone keeps them apart.
  for (int i = 0; i < 4; ++i) {
    const auto path =
        shell::gtk::reserve_download_file(folder, "report.pdf", shell::kMaxDownloadNameBytes, error);
    ASSERT_TRUE(path.has_value()) << error;
    EXPECT_TRUE(std::filesystem::exists(*path)) << *path;
    taken.insert(std::filesystem::path(*path).filename().string());
  }
  EXPECT_EQ(taken,
            (std::set<std::string>{"report.pdf", "report (1).pdf", "report (2).pdf", "report (3).pdf"}));

  // A folder that cannot take the file says so (and the loop ends there).
  const auto missing =
      shell::gtk::reserve_download_file(folder + "/gone", "x.pdf", shell::kMaxDownloadNameBytes, error);
  EXPECT_FALSE(missing.has_value());
  EXPECT_EQ(error, "cannot create " + folder + "/gone/x.pdf: No such file or directory");
  std::filesystem::remove_all(folder);
}

}  // namespace
