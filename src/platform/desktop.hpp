// The desktop's default handlers: opening a link or a file with the program the user chose
// (xdg-open here), and finding a program on the PATH.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace halvo::platform {

// The first executable regular file named `name` in the PATH's folders.
std::optional<std::filesystem::path> find_program(const std::string& name);

// Starts the default handler for a URL or a path and does not wait for it (the child is reaped in
// the background). False when no handler could be started.
bool open_with_system(const std::string& target);

}  // namespace halvo::platform
