// The remembered answers to the pages' permission requests, one store per web context.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "shell/backend/web_permissions.hpp"

namespace shell::gtk {

// permission_store.cpp: the answers of one web context's pages, read from the data folder
// when first needed and saved there after each new answer. An empty path keeps them in memory.
class PermissionStore {
 public:
  explicit PermissionStore(std::string path);
  WebPermissionAnswers& answers();
  void remember(const WebPermissionRequest& request, bool allowed);

 private:
  void load();
  void distrust(const std::string& why);

  std::string path_;
  bool loaded_ = false;
  bool damaged_ = false;  // the file on disk is not to be trusted (nor overwritten unseen)
  WebPermissionAnswers answers_;
};

// The store's file in a web context's data folder.
inline constexpr const char* kPermissionStoreName = "permission-answers";

// permission_prompt.cpp: the store's answers reach the context's web processes (notifications
// are granted or refused there before any page asks).
void attach_permission_store(WebKitWebContext* context, PermissionStore& store);
// The store the pages of the context answer from (every context gets one), or null.
PermissionStore* permission_store_of(WebKitWebContext* context) noexcept;

}  // namespace shell::gtk
