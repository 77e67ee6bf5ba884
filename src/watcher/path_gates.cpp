// The path tests that run before a file is hashed: regular file, links, ignore rules, Python
// environments, the local-only gate, the staging filter, the first component and held paths.
#include "watcher/path_gates.hpp"

#include <sys/stat.h>

#include "core/log.hpp"
#include "core/text.hpp"
#include "vault/path_helpers.hpp"
#include "watcher/space_write.hpp"

namespace halvo::watcher {
namespace fs = std::filesystem;

bool is_regular_file(const fs::path& full) {
    struct stat st {};
    if (::lstat(full.c_str(), &st) != 0) return false;
    if (S_ISLNK(st.st_mode)) {
        log::get("halvo_lib::watcher")
            ->debug("watcher: skipping {} (a symbolic link is never Space content)", full.string());
        return false;
    }
    // Only a regular file: a named pipe, socket or device would block or mislead the read.
    return S_ISREG(st.st_mode);
}

std::optional<std::string> link_on_the_way(const fs::path& space, const fs::path& full) {
    auto walk = find_link_on_way(space, full);
    if (walk.kind == LinkWalk::Kind::FolderLink || walk.kind == LinkWalk::Kind::FileLink)
        return walk.rel;
    return std::nullopt;
}

bool rel_link_on_the_way(const fs::path& space, std::string_view rel) {
    return link_on_the_way(space, space / fs::path(std::string(rel))).has_value();
}

bool is_ignored_file_name(std::string_view name) {
    return vault::is_transient_name(name);
}

bool is_ignored_rel_path(std::string_view rel) {
    auto pieces = text::split(rel, '/');
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
        const auto& p = pieces[i];
        if (p == ".venv" || p == ".next" || p == ".cache" || p == ".turbo" || p == "__pycache__" ||
            p == "node_modules" || p == ".pytest_cache")
            return true;
    }
    return is_ignored_file_name(pieces.back());
}

bool is_python_env_dir(const fs::path& folder) {
    std::error_code ec;
    return fs::is_regular_file(folder / "pyvenv.cfg", ec) ||
           fs::is_regular_file(folder / "conda-meta" / "history", ec);
}

bool is_ignored_env_dir(const fs::path& space, std::string_view rel) {
    while (!rel.empty() && rel.front() == '/') rel.remove_prefix(1);
    while (!rel.empty() && rel.back() == '/') rel.remove_suffix(1);
    for (std::size_t i = 0; i < rel.size(); ++i)
        if (rel[i] == '/' && is_python_env_dir(space / fs::path(std::string(rel.substr(0, i)))))
            return true;
    return false;
}

std::optional<std::string> local_only_gate(std::string_view rel, std::uint64_t size,
                                           bool syncs_with_cloud) {
    if (auto reason = vault::local_only_reason(rel, size)) return std::string(*reason);
    if (syncs_with_cloud) return std::nullopt;
    if (size > kMarkdownLimitBytes && size <= kGeneralLimitBytes && !text::ends_with(rel, ".md"))
        return "oversize";
    return std::nullopt;
}

bool kept_out_of_repository(const std::optional<fs::path>& space, std::string_view rel_in) {
    std::string rel = text::replace_all(std::string(rel_in), "\\", "/");
    std::uint64_t size = 0;
    bool env_dir = false;
    if (space) {
        std::error_code ec;
        auto n = fs::file_size(*space / fs::path(rel), ec);
        if (!ec) size = n;
        env_dir = is_ignored_env_dir(*space, rel);
    }
    if (env_dir || is_ignored_rel_path(rel) || vault::local_only_reason(rel, size)) return true;
    return size > kDigestThresholdBytes && size <= kGeneralLimitBytes &&
           !text::ends_with(rel, ".md");
}

std::optional<std::string> first_path_component(std::string_view path) {
    if (path.empty()) return std::nullopt;
    // Both separators count: a path handed over from another platform may use "\".
    fs::path p{text::replace_all(std::string(path), "\\", "/")};
    auto it = p.begin();
    if (it == p.end()) return std::nullopt;
    std::string first = it->string();
    if (first.empty() || !text::is_valid_utf8(first)) return std::nullopt;
    return first;
}

void HeldPaths::hold(const Uuid& space, const std::string& rel) {
    std::lock_guard lk(mu_);
    held_[space].insert(rel);
}

void HeldPaths::release(const Uuid& space, const std::string& rel) {
    std::lock_guard lk(mu_);
    auto it = held_.find(space);
    if (it == held_.end()) return;
    it->second.erase(rel);
    if (it->second.empty()) held_.erase(it);
}

bool HeldPaths::is_held(const Uuid& space, std::string_view rel) const {
    std::lock_guard lk(mu_);
    auto it = held_.find(space);
    return it != held_.end() && it->second.find(rel) != it->second.end();
}

}  // namespace halvo::watcher
