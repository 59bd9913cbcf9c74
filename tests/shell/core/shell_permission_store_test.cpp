#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "shell/backend/permission_store.hpp"

namespace {

using shell::PermissionStore;
using shell::WebPermission;
using shell::WebPermissionRequest;

// The files of a data folder, in memory, with the faults a disk can have.
struct Disk {
  std::map<std::string, std::string> files;
  std::optional<std::string> read_error;  // the store's file cannot be read
  bool move_fails = false;
  bool replace_fails = false;
  int replaced = 0;
};

class FakeFile final : public shell::PermissionStoreFile {
 public:
  explicit FakeFile(Disk& disk) : disk_(disk) {}
  base::expected<std::optional<std::string>, std::string> read(const std::string& path,
                                                               std::size_t) override {
    if (disk_.read_error) return base::unexpected(*disk_.read_error);
    const auto it = disk_.files.find(path);
    if (it == disk_.files.end()) return std::optional<std::string>();
    return std::optional<std::string>(it->second);
  }
  bool exists(const std::string& path) override { return disk_.files.count(path) != 0; }
  base::expected<void, std::string> move(const std::string& from, const std::string& to) override {
    if (disk_.move_fails) return base::unexpected(std::string("denied"));
    const auto it = disk_.files.find(from);
    if (it == disk_.files.end()) return {};
    disk_.files[to] = it->second;
    disk_.files.erase(from);
    return {};
  }
  base::expected<void, std::string> replace(const std::string& path, const std::string& text) override {
    if (disk_.replace_fails) return base::unexpected(std::string("disk full"));
    disk_.files[path] = text;
    ++disk_.replaced;
    return {};
  }

 private:
  Disk& disk_;
};

const std::string kPath = "/data/permission-answers";
const WebPermissionRequest kDownloads{"https://www.example.org", {WebPermission::kDownloads}};
const WebPermissionRequest kCamera{"https://www.example.org", {WebPermission::kCamera}};

std::string kept(const WebPermissionRequest& request, bool allowed) {
  shell::WebPermissionAnswers answers;
  answers.remember(request, allowed);
  return answers.to_text();
}

TEST(PermissionStore, AnAnswerIsKeptForTheNextRun) {
  Disk disk;
  PermissionStore(kPath, std::make_unique<FakeFile>(disk)).remember(kDownloads, false);
  PermissionStore next(kPath, std::make_unique<FakeFile>(disk));
  EXPECT_EQ(next.answers().recall(kDownloads), false);
  EXPECT_EQ(next.answers().recall(kCamera), std::nullopt);
}

TEST(PermissionStore, AStoreThatCannotBeTrustedGrantsNothingAndIsKeptAside) {
  const struct {
    const char* name;
    std::map<std::string, std::string> files;
    std::optional<std::string> read_error;
    std::string aside;  // where the old file is kept
  } cases[] = {
      {"damaged text", {{kPath, "not a store"}}, std::nullopt, kPath + ".damaged"},
      {"damaged again",
       {{kPath, "not a store"}, {kPath + ".damaged", "old"}},
       std::nullopt,
       kPath + ".damaged.1"},
      {"unreadable", {{kPath, kept(kCamera, true)}}, "not a regular file", kPath + ".damaged"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Disk disk;
    disk.files = c.files;
    disk.read_error = c.read_error;
    const std::string before = disk.files[kPath];
    PermissionStore store(kPath, std::make_unique<FakeFile>(disk));
    EXPECT_EQ(store.answers().recall(kCamera), std::nullopt);
    disk.read_error.reset();
    store.remember(kDownloads, true);
    EXPECT_EQ(disk.files[c.aside], before);
    EXPECT_EQ(disk.files[kPath], kept(kDownloads, true));
  }
}

TEST(PermissionStore, AnAnswerThatCannotBeSavedHoldsForTheRun) {
  for (const bool move_fails : {false, true}) {
    SCOPED_TRACE(move_fails ? "the damaged store cannot be moved aside" : "the store cannot be written");
    Disk disk;
    if (move_fails) disk.files[kPath] = "not a store";
    disk.move_fails = move_fails;
    disk.replace_fails = !move_fails;
    PermissionStore store(kPath, std::make_unique<FakeFile>(disk));
    store.remember(kDownloads, true);
    EXPECT_EQ(store.answers().recall(kDownloads), true);
    EXPECT_EQ(disk.replaced, 0);
    if (move_fails) {
      EXPECT_EQ(disk.files[kPath], "not a store") << "never overwritten unseen";
    }
  }
}

TEST(PermissionStore, WithoutAPathNothingIsReadOrWritten) {
  Disk disk;
  disk.files[""] = kept(kDownloads, true);
  PermissionStore store("", std::make_unique<FakeFile>(disk));
  EXPECT_EQ(store.answers().recall(kDownloads), std::nullopt);
  store.remember(kCamera, true);
  EXPECT_EQ(store.answers().recall(kCamera), true);
  EXPECT_EQ(disk.replaced, 0);
}

}  // namespace
