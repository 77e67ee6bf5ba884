// Files an installation carries beside its executable (the server archive, the dumper), so an
// unpacked release runs from wherever it was put; a program inside the build tree uses the build's.
#pragma once

#include <filesystem>
#include <string>

namespace halvo::db {

// The running program's own path (/proc/self/exe); empty when it cannot be read.
std::filesystem::path running_executable();

// `file_name` in the folder of the running executable when it is there. A program that runs from
// inside the build tree falls back to `build_path`; an installed one never looks there (the
// missing file is then reported where it is used).
std::filesystem::path bundled_file(const std::string& file_name,
                                   const std::filesystem::path& build_path);

}  // namespace halvo::db
