// Reading a Space's files for the index: each file opened below the Space folder without following
// a link on the way, and kept only when it is UTF-8 text.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/fs.hpp"

namespace halvo::reindex {

class SpaceReader {
  public:
    // A folder that cannot be opened reads as empty: every file is then skipped.
    explicit SpaceReader(const std::filesystem::path& space_folder);
    // The whole file as UTF-8 text; nothing when it is missing, behind a link, not a regular file,
    // unreadable or not valid UTF-8.
    std::optional<std::string> text(const std::string& rel_path) const;

  private:
    platform::UniqueFd root_;
};

}  // namespace halvo::reindex
