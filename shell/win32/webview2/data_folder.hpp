// The folder where the runtime keeps what the page stores, created before the web view.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace shell::win32 {

struct DataFolder {
  std::optional<std::wstring> path;  // none: the runtime chooses its own place
  DWORD error = ERROR_SUCCESS;       // set when the folder could not be created
};

// The configured folder, else the local application-data known folder joined with the
// identifier; a folder that does not exist yet is created with all its parents.
DataFolder prepare_data_folder(const std::optional<std::wstring>& configured, std::wstring_view identifier);

}  // namespace shell::win32
