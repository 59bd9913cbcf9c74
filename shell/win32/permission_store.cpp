// The permission store's file (shell/backend/permission_store.hpp, which has the rules) on
// Windows, in the web view's data folder: read whole, moved aside, and replaced by writing a
// new file beside it, flushing it to the disk and moving it over the old one
// (MoveFileExW with MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH), so a crash leaves the
// old answers or the new ones. The data folder is the user's own (local application data).
#include "win32/backend.hpp"
#include "win32/support/system_error_text.hpp"
#include "win32/support/utf16.hpp"

namespace shell::win32 {
namespace {

std::string last_error_text() {
  return os_error_text(GetLastError());
}

class Win32StoreFile final : public PermissionStoreFile {
 public:
  base::expected<std::optional<std::string>, std::string> read(const std::string& path,
                                                               std::size_t limit) override {
    const auto wide = to_utf16(path);
    if (!wide) return base::unexpected(std::string("the path is not well-formed UTF-8"));
    HANDLE file = CreateFileW(wide->c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return std::optional<std::string>();
      return base::unexpected(os_error_text(error));
    }
    std::string text;
    std::string why;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info)) {
      why = last_error_text();
    } else if ((info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
      why = "not a regular file";
    } else if (info.nFileSizeHigh != 0 || info.nFileSizeLow > limit) {
      why = "larger than a store can be";
    } else {
      text.resize(info.nFileSizeLow);
      DWORD got = 0;
      if (!ReadFile(file, text.data(), info.nFileSizeLow, &got, nullptr)) {
        why = last_error_text();
      } else {
        text.resize(got);
      }
    }
    CloseHandle(file);
    if (!why.empty()) return base::unexpected(std::move(why));
    return std::optional<std::string>(std::move(text));
  }

  bool exists(const std::string& path) override {
    const auto wide = to_utf16(path);
    return wide && GetFileAttributesW(wide->c_str()) != INVALID_FILE_ATTRIBUTES;
  }

  base::expected<void, std::string> move(const std::string& from, const std::string& to) override {
    const auto source = to_utf16(from), target = to_utf16(to);
    if (!source || !target) return base::unexpected(std::string("the path is not well-formed UTF-8"));
    if (!MoveFileExW(source->c_str(), target->c_str(), MOVEFILE_WRITE_THROUGH) &&
        GetLastError() != ERROR_FILE_NOT_FOUND)
      return base::unexpected(last_error_text());
    return {};
  }

  base::expected<void, std::string> replace(const std::string& path, const std::string& text) override {
    const auto target = to_utf16(path), fresh = to_utf16(path + ".new");
    if (!target || !fresh) return base::unexpected(std::string("the path is not well-formed UTF-8"));
    HANDLE file =
        CreateFileW(fresh->c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return base::unexpected(last_error_text());
    DWORD written = 0;
    const bool ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
                    written == text.size() && FlushFileBuffers(file);
    const std::string why = ok ? std::string() : last_error_text();
    CloseHandle(file);
    if (!ok ||
        !MoveFileExW(fresh->c_str(), target->c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      const std::string error = ok ? last_error_text() : why;
      DeleteFileW(fresh->c_str());
      return base::unexpected(error);
    }
    return {};
  }
};

}  // namespace

std::shared_ptr<PermissionStore> Win32Backend::permission_store(
    const std::optional<std::wstring>& data_folder) {
  if (!data_folder) return std::make_shared<PermissionStore>(std::string(), nullptr);  // for the run only
  auto& store = permission_stores_[*data_folder];
  if (!store) {
    const auto name = to_utf16(kPermissionStoreName);
    const auto path = to_utf8(*data_folder + L"\\" + name.value_or(L""));
    store =
        std::make_shared<PermissionStore>(path.value_or(std::string()), std::make_unique<Win32StoreFile>());
  }
  return store;
}

}  // namespace shell::win32
