#include "shell/backend/permission_store.hpp"

#include <cstdio>
#include <utility>

namespace shell {

PermissionStore::PermissionStore(std::string path, std::unique_ptr<PermissionStoreFile> file)
    : path_(std::move(path)), file_(std::move(file)) {}

WebPermissionAnswers& PermissionStore::answers() {
  if (!loaded_) load();
  return answers_;
}

void PermissionStore::load() {
  loaded_ = true;
  if (path_.empty() || !file_) return;
  auto text = file_->read(path_, kMaxPermissionStoreBytes);
  if (!text) {
    distrust(text.error());
    return;
  }
  if (!*text) return;  // none yet: nothing answered
  auto parsed = WebPermissionAnswers::from_text(**text);
  if (!parsed) {
    distrust(parsed.error());
    return;
  }
  answers_ = std::move(*parsed);
}

void PermissionStore::distrust(const std::string& why) {
  damaged_ = true;
  (void)std::fprintf(stderr,
                     "Quillory: the remembered permission answers in %s cannot be used (%s); every "
                     "permission will be asked again\n",
                     path_.c_str(), why.c_str());
}

void PermissionStore::remember(const WebPermissionRequest& request, bool allowed) {
  answers().remember(request, allowed);
  if (path_.empty() || !file_) return;
  if (damaged_) {
    // Kept for whoever wants to look at it, beside any copy kept before; the new store starts
    // from this run's answers.
    std::string aside = path_ + ".damaged";
    for (int n = 1; file_->exists(aside) && n < 100; ++n) aside = path_ + ".damaged." + std::to_string(n);
    if (const auto moved = file_->move(path_, aside); !moved) {
      (void)std::fprintf(stderr,
                         "Quillory: %s cannot be moved aside (%s); the answer holds for this run only\n",
                         path_.c_str(), moved.error().c_str());
      return;
    }
    damaged_ = false;
  }
  if (const auto written = file_->replace(path_, answers_.to_text()); !written)
    (void)std::fprintf(stderr,
                       "Quillory: the permission answer is not saved (%s); it holds for this run only\n",
                       written.error().c_str());
}

}  // namespace shell
