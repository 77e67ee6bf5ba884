// Questions about this machine that commands answer: programs on the PATH, Git, the directory of
// the running executable and whether it can be written.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace halvo::machine {

// The first executable regular file of that name in the PATH directories (the engines module's
// PATH lookup).
std::optional<std::filesystem::path> find_in_path(const std::string& program);

// `find_system_git`: git on the PATH (the Windows install folders are that platform's extra
// places).
bool find_system_git();

// `install_dir_of_exe`: the folder of the running executable as text (invalid UTF-8 replaced), or
// the empty text when it cannot be read or has no parent.
std::string install_dir_of_exe();

// `probe_install_dir_writable`: true when the folder is unknown (empty); otherwise creates (only if
// absent, never through a link) and removes ".kaddis-write-probe-<pid>-<random>" in it: false
// only for a read-only file system.
bool probe_dir_writable(const std::string& dir);
bool probe_install_dir_writable();

}  // namespace halvo::machine
