#include "win32/webview2/data_folder.hpp"

#include <knownfolders.h>
#include <shlobj.h>

#include "win32/support/utf16.hpp"

namespace shell::win32 {
namespace {

std::optional<std::wstring> local_app_data() {
  PWSTR path = nullptr;
  std::optional<std::wstring> result;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &path)) && path != nullptr)
    result = path;
  CoTaskMemFree(path);
  return result;
}

// CreateDirectoryW for each missing component, outermost first.
DWORD create_with_parents(const std::wstring& folder) {
  std::size_t pos = 0;
  // Skip the root: "C:\", "\\server\share\" or "\\?\C:\".
  if (folder.rfind(L"\\\\", 0) == 0) {
    pos = folder.find(L'\\', 2);
    pos = pos == std::wstring::npos ? folder.size() : folder.find(L'\\', pos + 1);
  } else if (folder.size() >= 2 && folder[1] == L':') {
    pos = 2;
  }
  while (pos != std::wstring::npos && pos < folder.size()) {
    const std::size_t next = folder.find_first_of(L"\\/", pos + 1);
    const std::wstring prefix = folder.substr(0, next);
    if (!prefix.empty() && prefix.back() != L'\\' && prefix.back() != L':' &&
        !CreateDirectoryW(prefix.c_str(), nullptr)) {
      const DWORD error = GetLastError();
      if (error != ERROR_ALREADY_EXISTS) return error;
    }
    pos = next;
  }
  // The last component must now be a folder, not a file of that name.
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return GetLastError();
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? ERROR_SUCCESS : ERROR_ALREADY_EXISTS;
}

}  // namespace

DataFolder prepare_data_folder(const std::optional<std::wstring>& configured, std::wstring_view identifier) {
  DataFolder result;
  if (configured) {
    result.path = configured;
  } else if (auto base = local_app_data()) {
    std::wstring folder = *base;
    if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
    folder += identifier;
    result.path = std::move(folder);
  } else {
    return result;  // no known folder: no message, the runtime picks a place
  }
  WIN32_FILE_ATTRIBUTE_DATA metadata;
  if (!GetFileAttributesExW(result.path->c_str(), GetFileExInfoStandard, &metadata)) {
    result.error = create_with_parents(*result.path);
  }
  return result;
}

}  // namespace shell::win32
