// The web view data folder as the Windows backend prepares it before each web view: the
// configured folder, else the local application-data folder joined with the identifier,
// created with its missing parents; a folder that cannot be made is an error.
#include <windows.h>
#include <gtest/gtest.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "win32/webview2/data_folder.hpp"

namespace shell::win32 {
namespace {

std::wstring local_app_data() {
  PWSTR path = nullptr;
  std::wstring result;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &path)) && path != nullptr)
    result = path;
  CoTaskMemFree(path);
  return result;
}

bool is_folder(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// A scratch folder of this test's own under the system's temporary folder.
class DataFolderTest : public testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH + 1] = {};
    ASSERT_NE(GetTempPathW(MAX_PATH + 1, temp), 0u);
    scratch_ = std::wstring(temp) + L"quillory-data-folder-test-" + std::to_wstring(GetCurrentProcessId());
    ASSERT_TRUE(CreateDirectoryW(scratch_.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(scratch_, ignored);
  }
  std::wstring scratch_;
};

TEST_F(DataFolderTest, UnsetIsTheLocalApplicationDataFolderJoinedWithTheIdentifier) {
  const std::wstring base = local_app_data();
  ASSERT_FALSE(base.empty()) << "the prefix has a local application-data folder";
  const std::wstring identifier = L"test.quillory.data-folder-" + std::to_wstring(GetCurrentProcessId());
  const std::wstring expected = base + L"\\" + identifier;
  RemoveDirectoryW(expected.c_str());

  const DataFolder folder = prepare_data_folder(std::nullopt, identifier);
  EXPECT_EQ(folder.error, DWORD{ERROR_SUCCESS});
  ASSERT_TRUE(folder.path.has_value());
  EXPECT_EQ(*folder.path, expected);
  EXPECT_TRUE(is_folder(expected)) << "created before the web view needs it";
  RemoveDirectoryW(expected.c_str());
}

TEST_F(DataFolderTest, ConfiguredFolderIsUsedAsGivenAndMadeWithItsParents) {
  const std::wstring configured = scratch_ + L"\\a\\b\\c";
  const DataFolder folder = prepare_data_folder(configured, L"test.quillory.unused");
  EXPECT_EQ(folder.error, DWORD{ERROR_SUCCESS});
  EXPECT_EQ(folder.path, std::optional<std::wstring>(configured));
  EXPECT_TRUE(is_folder(configured));
}

TEST_F(DataFolderTest, ExistingFolderIsKeptWithWhatItHolds) {
  const std::wstring configured = scratch_ + L"\\kept";
  ASSERT_TRUE(CreateDirectoryW(configured.c_str(), nullptr));
  const std::wstring stored = configured + L"\\Cookies";
  HANDLE file =
      CreateFileW(stored.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  CloseHandle(file);

  const DataFolder folder = prepare_data_folder(configured, L"test.quillory.unused");
  EXPECT_EQ(folder.error, DWORD{ERROR_SUCCESS});
  EXPECT_NE(GetFileAttributesW(stored.c_str()), INVALID_FILE_ATTRIBUTES) << "never emptied";
}

// A file where a parent folder should be: the folder cannot be made, and says why.
TEST_F(DataFolderTest, FileInThePlaceOfAParentIsAnError) {
  const std::wstring blocker = scratch_ + L"\\file";
  HANDLE file =
      CreateFileW(blocker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  CloseHandle(file);
  const std::wstring configured = blocker + L"\\below";
  const DataFolder folder = prepare_data_folder(configured, L"test.quillory.unused");
  EXPECT_NE(folder.error, DWORD{ERROR_SUCCESS});
  EXPECT_FALSE(is_folder(configured));
}

}  // namespace
}  // namespace shell::win32
