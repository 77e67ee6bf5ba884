// Path helpers of the index: name tests on the parts of a Space-relative path, the few disk tests
// they need (virtual environments, collection files, links), and the Space file listing.
#include "vault/path_helpers.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>

#include "core/text.hpp"
#include "platform/fs.hpp"
#include "vault/space_path.hpp"

namespace halvo::vault {
namespace fs = std::filesystem;
namespace {

std::vector<std::string_view> parts(std::string_view path) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (;;) {
        auto pos = path.find('/', start);
        out.push_back(path.substr(start, pos == std::string_view::npos ? pos : pos - start));
        if (pos == std::string_view::npos) return out;
        start = pos + 1;
    }
}

bool is_regular(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool is_env_folder(const fs::path& folder) {
    return is_regular(folder / "pyvenv.cfg") || is_regular(folder / "conda-meta" / "history");
}

std::string join(const std::vector<std::string_view>& ps, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        if (i) out += '/';
        out += ps[i];
    }
    return out;
}

}  // namespace

bool is_agent_data_path(std::string_view path) {
    const auto ps = parts(path);
    if (std::find(ps.begin(), ps.end(), ".agents") == ps.end()) return false;
    const auto name = ps.back();
    if (text::ends_with(name, ".md")) return false;
    if (ps.size() >= 3 && ps[ps.size() - 3] == "apps" &&
        (name == "index.html" || name == "app.openui"))
        return false;
    return true;
}

bool is_agent_or_halvo_path(std::string_view path) {
    const auto ps = parts(path);
    for (auto p : ps)
        if (p == ".agents" || p == ".halvo") return true;
    return ps.back() == "AGENTS.md";
}

std::string html_escape(std::string_view in) {
    std::string s(in);
    s = text::replace_all(std::move(s), "&", "&amp;");
    s = text::replace_all(std::move(s), "<", "&lt;");
    s = text::replace_all(std::move(s), ">", "&gt;");
    return text::replace_all(std::move(s), "\"", "&quot;");
}

bool is_ignored_env_dir(const fs::path& root, std::string_view path) {
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    for (std::size_t pos = path.find('/'); pos != std::string_view::npos;
         pos = path.find('/', pos + 1))
        if (is_env_folder(root / std::string(path.substr(0, pos)))) return true;
    return false;
}

bool is_collection_folder(const fs::path& root, std::string_view folder) {
    return is_regular(folder.empty() ? root / "_collection.yaml"
                                     : root / std::string(folder) / "_collection.yaml");
}

PathKind classify_path(const fs::path& space_folder, std::string_view path) {
    using K = PathKind::Kind;
    if (is_agent_or_halvo_path(path) || is_ignored_env_dir(space_folder, path)) return {};
    const auto ps = parts(path);
    const auto name = ps.back();
    if (name == "_collection.yaml") return {K::CollectionFile, join(ps, ps.size() - 1)};
    if (ps.size() >= 2) {
        const auto second = ps[ps.size() - 2];
        if (second == "records" && text::ends_with(name, ".md")) {
            auto folder = join(ps, ps.size() - 2);
            if (is_collection_folder(space_folder, folder)) return {K::MemberPage, folder};
        } else if (second == "_views" &&
                   (text::ends_with(name, ".yaml") || text::ends_with(name, ".yml"))) {
            auto folder = join(ps, ps.size() - 2);
            if (is_collection_folder(space_folder, folder)) return {K::ViewFile, folder};
        }
    }
    if (text::ends_with(name, ".md")) return {K::Page, {}};
    return {};
}

bool is_transient_name(std::string_view n) {
    // A one-byte name ("~") is a real file; the rules below are for longer names only.
    if (n.size() < 2) return false;
    if (text::starts_with(n, "~$")) return true;
    if (n == ".DS_Store" || n == "Thumbs.db" || n == "desktop.ini") return true;
    if (n.size() >= 4 &&
        (text::ends_with(n, ".tmp") || text::ends_with(n, ".swp") || text::ends_with(n, ".swo")))
        return true;
    if (n.size() > 10 && text::ends_with(n, ".crdownload")) return true;
    if (n.size() >= 8 && text::ends_with(n, ".partial")) return true;
    if (text::ends_with(n, "~")) return true;
    return n.size() >= 7 && text::starts_with(n, ".~lock.") && text::ends_with(n, "#");
}

bool is_ignored_name(std::string_view n) {
    static const std::set<std::string_view> kNames = {".git",         ".venv",        ".next",
                                                      ".cache",       ".turbo",       "__pycache__",
                                                      "node_modules", ".pytest_cache"};
    return kNames.count(n) > 0 || is_transient_name(n);
}

namespace {

void list_into(const fs::path& dir, const std::string& prefix, std::vector<std::string>& out) {
    for (auto& e : read_space_folder(dir)) {
        std::string rel = prefix.empty() ? e.name : prefix + "/" + e.name;
        if (e.is_folder)
            list_into(dir / e.name, rel, out);
        else
            out.push_back(std::move(rel));
    }
}

}  // namespace

std::vector<SpaceFolderEntry> read_space_folder(const fs::path& dir) {
    std::vector<SpaceFolderEntry> entries;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return entries;
    while (auto* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == ".." || is_ignored_name(name)) continue;
        struct stat st {};
        if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISLNK(st.st_mode)) continue;  // a link is never Space content
        if (S_ISDIR(st.st_mode))
            entries.push_back({std::move(name), true, 0, 0});
        else if (S_ISREG(st.st_mode))
            entries.push_back({std::move(name), false, static_cast<std::uint64_t>(st.st_size),
                               static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000 +
                                   st.st_mtim.tv_nsec / 1000});
    }
    ::closedir(d);
    std::erase_if(entries, [&](const SpaceFolderEntry& e) {
        return e.is_folder && is_env_folder(dir / e.name);
    });
    return entries;
}

std::vector<std::string> list_space_files(const fs::path& folder) {
    std::vector<std::string> out;
    list_into(folder, "", out);
    return out;
}

std::optional<std::string_view> local_only_reason(std::string_view path, std::uint64_t size) {
    const bool md = path.size() >= 3 && text::ends_with(path, ".md");
    if (size > (md ? kMarkdownLocalOnlyBytes : kFileLocalOnlyBytes)) return "oversize";
    const auto slash = path.rfind('/');
    const auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (name == ".env" || (name.size() > 4 && text::starts_with(name, ".env."))) return "secret";
    if (is_agent_data_path(path)) return "agent-data";
    if (path == "channels" || text::starts_with(path, "channels/")) return "derived";
    return std::nullopt;
}

bool stays_local(const KeptLocalMap& kept, std::string_view path, std::uint64_t size) {
    if (kept.by_key.count(path_key(path))) return true;
    if (local_only_reason(path, size)) return true;
    if (kept.halvo_remote) return false;
    return !text::ends_with(path, ".md") && size > kMarkdownLocalOnlyBytes;
}

std::string escape_like_pattern(std::string_view folder) {
    while (!folder.empty() && folder.back() == '/') folder.remove_suffix(1);
    std::string s(folder);
    s = text::replace_all(std::move(s), "\\", "\\\\");
    s = text::replace_all(std::move(s), "%", "\\%");
    s = text::replace_all(std::move(s), "_", "\\_");
    return s + "/%";
}

void record_skipped_link(const fs::path& space_folder, const std::string& path) {
    static std::mutex lock;
    std::lock_guard guard(lock);
    const fs::path file = space_folder / ".git" / "kaddis-skipped-links";
    std::set<std::string> paths;
    {
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) paths.insert(line);
    }
    if (!paths.insert(path).second) return;
    std::string body;
    for (const auto& p : paths) body += p + "\n";
    try {
        platform::write_file_atomic(file, body);
    } catch (const std::exception& e) {
        std::fprintf(stderr,
                     "sync: could not record the links this Space's landings go around (%s)\n",
                     e.what());
    }
}

bool crosses_symlink(const fs::path& space_folder, std::string_view path) {
    fs::path current = space_folder;
    std::string found;
    for (auto part : parts(path)) {
        if (part.empty()) continue;
        std::string name(part);
        struct stat st {};
        if (::lstat((current / name).c_str(), &st) != 0) {
            // The disk may spell the name in another composition or case: find it by key.
            const std::string key = path_key(part);
            std::optional<std::string> match;
            DIR* d = ::opendir(current.c_str());
            if (!d) return false;
            while (auto* e = ::readdir(d)) {
                if (path_key(text::utf8_lossy(e->d_name)) == key) {
                    match = e->d_name;
                    break;
                }
            }
            ::closedir(d);
            if (!match) return false;
            name = *match;
        }
        current /= name;
        found += (found.empty() ? "" : "/") + name;
        if (::lstat(current.c_str(), &st) != 0) continue;
        if (S_ISLNK(st.st_mode)) {
            record_skipped_link(space_folder, found);
            return true;
        }
    }
    return false;
}

}  // namespace halvo::vault
