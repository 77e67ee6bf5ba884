// The identifier of this installation carried by reports that leave the computer: a random UUID
// made once and kept in "machine-id" in the application data directory.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace halvo::machine {

inline constexpr const char* kNilMachineId = "00000000-0000-0000-0000-000000000000";

// The identifier text. The first call computes it (once, whatever the number of threads); every
// later call returns the same text without touching the disk. Never fails.
const std::string& machine_id();

// What the first call does, for a given application data directory: the trimmed content of its
// "machine-id" when that is a UUID (any standard form, kept exactly as written), else a new
// lower-case hyphenated v4 UUID written there (write failures ignored). The nil UUID when there is
// no directory.
std::string load_or_create_machine_id(const std::optional<std::filesystem::path>& app_data_dir);

}  // namespace halvo::machine
