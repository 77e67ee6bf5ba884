// The rename that never replaces an existing entry, answering the system's error number so that a
// caller can pick another name when the target was taken meanwhile (rename_no_replace throws).
#pragma once

#include <filesystem>

namespace halvo::platform {

// renameat2 with RENAME_NOREPLACE: 0 when renamed, else the errno (EEXIST when the target exists,
// a dangling link included).
int try_rename_no_replace(const std::filesystem::path& from,
                          const std::filesystem::path& to) noexcept;

}  // namespace halvo::platform
