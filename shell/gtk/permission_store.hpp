// The remembered answers to the pages' permission requests, one store per web context.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>

#include "shell/backend/permission_store.hpp"

namespace shell::gtk {

// permission_store.cpp: the store's file (shell/backend/permission_store.hpp) through GLib.
std::unique_ptr<PermissionStoreFile> permission_store_file();

// permission_prompt.cpp: the store's answers reach the context's web processes (notifications
// are granted or refused there before any page asks).
void attach_permission_store(WebKitWebContext* context, PermissionStore& store);
// The store the pages of the context answer from (every context gets one), or null.
PermissionStore* permission_store_of(WebKitWebContext* context) noexcept;

}  // namespace shell::gtk
