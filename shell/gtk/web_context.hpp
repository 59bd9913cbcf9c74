// The engine's web contexts: the folders that keep a web view's data and cache, and the
// contexts using them.
#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

#include "shell/error.hpp"
#include "shell/window_settings.hpp"

namespace shell::gtk {

// web_context.cpp: the folder that keeps a web view's data, and the context using it.
Result<std::string> web_view_data_folder(std::string_view identifier, const WindowSettings& settings);
// The engine's cache folder for the data folder: the identifier's folder under the user's
// cache folder for the default data folder, a folder of its own below that for any other.
std::string web_view_cache_folder(std::string_view identifier, const std::string& data_folder,
                                  std::string_view default_data_folder);
Result<WebKitWebContext*> new_web_context(const std::string& data_folder, const std::string& cache_folder,
                                          const WindowSettings& settings);
WebKitWebContext* new_private_web_context(const WindowSettings& settings);

}  // namespace shell::gtk
