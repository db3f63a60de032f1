#pragma once
// Opens a launcher file the way the GNOME desktop's file manager does: GIO's own desktop-entry
// launching from the file itself, which tells the program started where the launcher lies.
#include <string>

namespace zumotest {

// Starts the launcher at APath in the calling process's working folder; false (and AError) when
// GIO refused it.
bool LaunchDesktopFile(const std::string& APath, std::string& AError);

} // namespace zumotest
