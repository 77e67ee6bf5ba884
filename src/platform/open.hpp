// Opening a URL, file or folder with the desktop's default handler (the stand-in for the Windows
// shell's open verb: xdg-open).
#pragma once

#include <string>

namespace halvo::platform {

// Hands the target to xdg-open. Throws halvo::Error when it cannot be started or reports failure.
void shell_open_path(const std::string& target);

}  // namespace halvo::platform
