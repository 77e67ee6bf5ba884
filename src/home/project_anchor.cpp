// Reading and writing project anchors: the file is read below the folder without following links
// and written whole through a temporary file.
#include "home/project_anchor.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/error.hpp"
#include "core/ids.hpp"
#include "core/log.hpp"
#include "core/text.hpp"
#include "platform/fs.hpp"

namespace halvo::home {
namespace {

constexpr const char* kAnchorDir = ".halvo";
constexpr const char* kAnchorFile = "project.json";

// The whole anchor file, read without following a link below the folder; nothing when it cannot
// be read or is not a regular file.
std::optional<std::string> read_anchor_bytes(const std::filesystem::path& folder) {
    platform::UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir) return std::nullopt;
    auto fd = platform::open_beneath(dir.get(), std::filesystem::path(kAnchorDir) / kAnchorFile,
                                     O_RDONLY | O_NONBLOCK);
    if (!fd) return std::nullopt;
    return platform::read_regular_fd(fd.get());
}

}  // namespace

std::optional<ProjectAnchor> read_project_anchor(const std::filesystem::path& folder) {
    auto bytes = read_anchor_bytes(folder);
    if (!bytes || !text::is_valid_utf8(*bytes)) return std::nullopt;
    auto logger = log::get("halvo_lib::wiki");
    ProjectAnchor anchor;
    try {
        // The record reader also takes the array form; an anchor is an object only.
        auto body = text::trim_start(*bytes);
        if (!body.empty() && body.front() != '{') {
            auto line = 1 + std::count(bytes->begin(), bytes->end() - body.size(), '\n');
            throw Error("expected an object at line " + std::to_string(line));
        }
        anchor = rec::read<ProjectAnchor>(*bytes);
    } catch (const std::exception& e) {
        logger->warn("anchor at {} is unreadable ({}) — treating as unanchored", folder.string(),
                     display_chain(e));
        return std::nullopt;
    }
    if (text::is_blank(anchor.project_uid)) {
        logger->warn("anchor at {} has no project_uid — treating as unanchored", folder.string());
        return std::nullopt;
    }
    return anchor;
}

void write_project_anchor(const std::filesystem::path& folder, const std::string& project_uid,
                          const std::string& name) {
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec))
        throw Error("cannot anchor " + folder.string() + ": the folder does not exist");
    if (auto current = read_project_anchor(folder);
        current && current->project_uid == project_uid && current->name == name)
        return;
    platform::UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir) throw Error("cannot anchor " + folder.string() + ": the folder does not exist");
    auto halvo_dir = platform::make_dirs_beneath(dir.get(), kAnchorDir);
    // Written whole through a temporary file, so that a failed write never leaves half an anchor.
    platform::WriteOptions options;
    options.temp_name = anchor_temp_name();
    platform::write_file_atomic_at(halvo_dir.get(), kAnchorFile,
                                   rec::write_pretty(ProjectAnchor{project_uid, name}), options);
}

void clear_project_anchor(const std::filesystem::path& folder) {
    platform::UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir) return;
    auto halvo_dir = platform::open_beneath(dir.get(), kAnchorDir, O_RDONLY | O_DIRECTORY);
    if (!halvo_dir) return;
    struct stat st {};
    if (::fstatat(halvo_dir.get(), kAnchorFile, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(st.st_mode))
        return;
    if (::unlinkat(halvo_dir.get(), kAnchorFile, 0) != 0) {
        const int err = errno;
        log::get("halvo_lib::wiki")
            ->warn("could not clear the anchor at {}: {}", folder.string(), std::strerror(err));
    }
}

std::string anchor_temp_name() {
    return ".project.json." + random_text(12, "abcdefghijklmnopqrstuvwxyz0123456789") + ".tmp";
}

}  // namespace halvo::home
