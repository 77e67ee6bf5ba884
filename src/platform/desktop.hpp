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

// `reveal_in_explorer`: opens a web address in the default browser (http and https only: any
// other scheme is refused with "refusing to open a {scheme}: address"), a folder in the file
// manager with the folder selected in its parent, or a file with its default application.
// Relative paths are taken from the working folder; a path with nothing there fails with
// "nothing at {path}", and a handler that cannot start with "no program could open {target}".
void reveal_in_explorer(const std::string& target);

// Reveals a file or folder in the file manager: its containing folder opened with the item
// selected (the file manager's ShowItems call where one answers, else the containing folder
// opened). Fails like `reveal_in_explorer` when nothing is there.
void reveal_item(const std::filesystem::path& path);

// The scheme of an address ("https" of "https://x"): letters, digits, "+", "-" and "." after a
// letter, at least two characters (so a drive letter is no scheme); none for a path.
std::optional<std::string> address_scheme(std::string_view target);

}  // namespace halvo::platform
