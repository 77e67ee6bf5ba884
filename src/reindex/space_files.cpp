// SpaceReader: reads below the Space folder's descriptor, so a link inside the Space never leads
// the index out of it.
#include "reindex/space_files.hpp"

#include <fcntl.h>

#include "core/text.hpp"

namespace halvo::reindex {

SpaceReader::SpaceReader(const std::filesystem::path& space_folder)
    : root_(::open(space_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}

std::optional<std::string> SpaceReader::text(const std::string& rel_path) const {
    if (!root_ || rel_path.empty()) return std::nullopt;
    auto fd = platform::open_beneath(root_.get(), rel_path, O_RDONLY);
    if (!fd) return std::nullopt;
    auto bytes = platform::read_regular_fd(fd.get());
    if (!bytes || !text::is_valid_utf8(*bytes)) return std::nullopt;
    return bytes;
}

}  // namespace halvo::reindex
