// The user's answers to permission requests and to the client's own questions, kept between
// runs in a file of the web view's data folder. The rules are here, the file's system calls
// in each backend (PermissionStoreFile): the file is read once, when first needed, and
// written whole after each new answer, atomically (a new file renamed over the old), so a
// crash leaves the old answers or the new ones, never half. A file that cannot be read or
// trusted grants nothing: every permission is asked again, the reason goes to standard error,
// and the file is kept beside as "<name>.damaged" (or ".damaged.N") before the next answer
// is saved.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "base/expected.hpp"
#include "shell/backend/web_permissions.hpp"

namespace shell {

// The store's name in the data folder.
inline constexpr const char* kPermissionStoreName = "permission-answers";
// Far above what any user answers; more is not a store of ours.
inline constexpr std::size_t kMaxPermissionStoreBytes = std::size_t{1} << 20;

// The file operations a store needs, on the backend's system; paths in UTF-8.
class PermissionStoreFile {
 public:
  virtual ~PermissionStoreFile() = default;
  // The file's text; nothing when there is no such file; or why it cannot be used (not a
  // regular file, larger than `limit` bytes, unreadable).
  virtual base::expected<std::optional<std::string>, std::string> read(const std::string& path,
                                                                       std::size_t limit) = 0;
  virtual bool exists(const std::string& path) = 0;
  // `from` renamed to `to`; a missing `from` is no error.
  virtual base::expected<void, std::string> move(const std::string& from, const std::string& to) = 0;
  // `text` as the whole file, atomically and durably, readable by the user only.
  virtual base::expected<void, std::string> replace(const std::string& path, const std::string& text) = 0;
};

class PermissionStore {
 public:
  // An empty path keeps the answers in memory (a private web view's).
  PermissionStore(std::string path, std::unique_ptr<PermissionStoreFile> file);
  WebPermissionAnswers& answers();
  void remember(const WebPermissionRequest& request, bool allowed);

 private:
  void load();
  void distrust(const std::string& why);

  std::string path_;
  std::unique_ptr<PermissionStoreFile> file_;
  bool loaded_ = false;
  bool damaged_ = false;  // the file on disk is not to be trusted (nor overwritten unseen)
  WebPermissionAnswers answers_;
};

}  // namespace shell
