// The user's folders on this platform: XDG data folder (the stand-in for roaming application data),
// home, temporary folder, runtime folder.
#pragma once

#include <filesystem>
#include <optional>

namespace halvo::platform {

// $XDG_DATA_HOME, else $HOME/.local/share; nothing when neither resolves.
std::optional<std::filesystem::path> user_data_folder();
// $HOME, else the password database entry.
std::optional<std::filesystem::path> home_folder();
std::filesystem::path temp_folder();
// $XDG_RUNTIME_DIR when set and owned by us.
std::optional<std::filesystem::path> runtime_folder();

// Elevation check: "no-uac" when the process runs as root, nothing otherwise (Linux has no split token).
std::optional<std::string> elevation_kind();

}  // namespace halvo::platform
