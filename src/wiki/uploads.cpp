// Naming, writing and indexing uploads: the stored name from the given name and the bytes, the
// write below the Space folder, and the file's index row.
#include "wiki/uploads.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <vector>

#include "core/error.hpp"
#include "core/hash.hpp"
#include "core/shorten.hpp"
#include "core/text.hpp"
#include "identity/identity.hpp"
#include "platform/fs.hpp"
#include "spaces/storage.hpp"
#include "spaces/workspaces.hpp"
#include "vault/index_file.hpp"
#include "wiki/project_folder.hpp"

namespace halvo::wiki {
namespace fs = std::filesystem;

namespace {

constexpr const char* kUploadsDir = "uploads";

// The last component of the name read as a Windows path; nothing for an empty name, a bare root or
// drive, or a name ending in "..".
std::optional<std::string> last_component(std::string_view name) {
    std::vector<std::string> parts;
    std::string cur;
    auto flush = [&] {
        if (!cur.empty() && cur != ".") parts.push_back(cur);
        cur.clear();
    };
    for (char c : name) {
        if (c == '/' || c == '\\')
            flush();
        else
            cur += c;
    }
    flush();
    if (parts.empty()) return std::nullopt;
    std::string last = parts.back();
    // A drive prefix ("C:") belongs to the first component only.
    if (parts.size() == 1 && last.size() >= 2 && last[1] == ':' &&
        ((last[0] >= 'A' && last[0] <= 'Z') || (last[0] >= 'a' && last[0] <= 'z')))
        last.erase(0, 2);
    if (last.empty() || last == "..") return std::nullopt;
    return last;
}

std::string safe_name(std::string_view given) {
    auto last = last_component(given);
    if (!last) return "attachment";
    std::string out;
    for (char32_t c : text::decode_utf8(*last)) {
        if (text::is_alphanumeric(c) || c == '-' || c == '.' || c == '_')
            text::append_utf8(out, c);
        else
            out += '_';
    }
    if (out.find_first_not_of("_.") == std::string::npos) return "attachment";
    return out;
}

[[noreturn]] void fail_errno(const std::string& what, const std::string& name, int err) {
    throw Error(what + " " + name + ": " + std::strerror(err));
}

// The entry's bytes when it is a regular file that can be read (no link followed).
std::optional<std::string> read_entry(int dir_fd, const std::string& name) {
    platform::UniqueFd fd(
        ::openat(dir_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) return std::nullopt;
    // Larger than any upload: cannot hold the same bytes, so there is no need to read on.
    return platform::read_regular_fd(fd.get(), kMaxUploadBytes);
}

// Indexes the stored file under its Space-relative path (its modification time read from disk).
void index_upload(const db::Pool& pool, const Uuid& space_id, const fs::path& absolute,
                  const std::string& space_rel, std::string_view bytes) {
    fs::path space_folder = absolute;
    const fs::path rel(space_rel);
    for (auto it = rel.begin(); it != rel.end(); ++it) space_folder = space_folder.parent_path();
    vault::index_file(pool, space_id, space_folder, space_rel, bytes, std::nullopt);
}

}  // namespace

fs::path space_context_folder(const db::Pool& pool, const Uuid& space_id) {
    return load_space_folder(pool, space_id);
}

std::string stored_upload_name(std::string_view given_name, std::string_view sha256_hex,
                               std::size_t tag_digits) {
    std::string safe = safe_name(given_name);
    std::string stem = safe;
    std::string ext;
    auto dot = safe.rfind('.');
    if (dot != std::string::npos && dot != 0 && dot + 1 != safe.size()) {
        stem = safe.substr(0, dot);
        ext = safe.substr(dot + 1);
    } else {
        while (!stem.empty() && stem.back() == '.') stem.pop_back();
    }
    stem = text::shorten_name(stem, 80, 255, 8);
    std::string out = stem + "-" + std::string(sha256_hex.substr(0, tag_digits));
    if (!ext.empty()) out += "." + ext;
    return out;
}

// Refuses what no upload may be, before anything is resolved, adopted or written.
void check_upload_size(std::string_view bytes) {
    if (bytes.empty()) throw Error("empty file");
    if (bytes.size() > kMaxUploadBytes)
        throw Error("file too large (" + std::to_string(bytes.size()) + " bytes; max " +
                    std::to_string(kMaxUploadBytes) + ")");
}

std::string upload_rel_path(const fs::path& space_folder, const fs::path& target_rel,
                            std::string_view bytes, const std::string& given_name) {
    check_upload_size(bytes);
    const auto digest = hash::sha256_hex(bytes);

    platform::UniqueFd root(::open(space_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root) fail_errno("open", space_folder.string(), errno);
    auto dir = platform::make_dirs_beneath(root.get(), target_rel / kUploadsDir);

    for (std::size_t digits : {std::size_t{6}, std::size_t{12}}) {
        const auto name = text::nfc(stored_upload_name(given_name, digest, digits));
        const auto rel = std::string(kUploadsDir) + "/" + name;
        struct stat st {};
        if (::fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            platform::WriteOptions opt;
            opt.exclusive = true;
            if (platform::write_file_atomic_at(dir.get(), name, bytes, opt)) return rel;
            // Another writer took the name meanwhile: judge its bytes like any existing file.
        }
        if (auto held = read_entry(dir.get(), name); held && *held == bytes) return rel;
    }
    throw Error("upload name collision for " + given_name);
}

SavedUpload save_upload_in_space(const db::Pool& pool, const Uuid& space_id,
                                 const std::string& file_name, std::string_view bytes) {
    check_upload_size(bytes);
    const auto folder = space_context_folder(pool, space_id);
    require_local_identity(pool);
    auto upload = upload_rel_path(folder, {}, bytes, file_name);
    auto absolute = folder / upload;
    index_upload(pool, space_id, absolute, upload, bytes);
    return {absolute, upload, upload, space_id};
}

SavedUpload save_upload(const db::Pool& pool, const spaces::StorageServices& storage_services,
                        const Uuid& home_project, const std::string& file_name,
                        std::string_view bytes) {
    // An upload that cannot be stored leaves no adopted folder behind.
    check_upload_size(bytes);
    auto storage = spaces::resolve_home_project_storage(pool, storage_services, home_project);
    auto project = adopt_home_project_folder_in(pool, home_project, storage.folder);
    auto upload = upload_rel_path(storage.folder, project.name, bytes, file_name);
    auto absolute = project.path / upload;
    space_context_folder(pool, storage.space_id);
    require_local_identity(pool);
    auto space_rel = project.name + "/" + upload;
    index_upload(pool, storage.space_id, absolute, space_rel, bytes);
    return {absolute, upload, space_rel, storage.space_id};
}

}  // namespace halvo::wiki
