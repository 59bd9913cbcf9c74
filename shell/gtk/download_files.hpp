// Downloads on WebKitGTK: where their files go, and how each takes its name.
#pragma once

#include <webkit2/webkit2.h>

#include <cstddef>
#include <optional>
#include <string>

namespace shell::gtk {

// downloads.cpp: downloads go into the user's download folder under names of the core's
// rule, within the core's limits on the disk and on bursts a page starts unasked.
void accept_downloads(WebKitWebContext* context);
// The first unused name of `name`'s numbered series in `folder`, taken by creating the file
// (empty, exclusively) so that no other download gets it; nothing, with `error` said, when
// the folder refuses the file.
std::optional<std::string> reserve_download_file(const std::string& folder, const std::string& name,
                                                 std::size_t limit, std::string& error);

}  // namespace shell::gtk
