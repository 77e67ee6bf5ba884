// Folder rename and move inside a Space: disk first (renames that never replace), then the index
// and the repository, then the relative links of the moved documents; nothing is rolled back.
#include "wiki/folder_moves.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <set>
#include <system_error>
#include <utility>

#include "core/error.hpp"
#include "core/ids.hpp"
#include "core/text.hpp"
#include "path_moves/moves.hpp"
#include "platform/fs.hpp"
#include "platform/fs_rename.hpp"
#include "reindex/rebuild.hpp"
#include "vault/space_path.hpp"
#include "watcher/names.hpp"
#include "watcher/space_write.hpp"
#include "wiki/relative_links.hpp"
#include "wiki/space_context.hpp"
#include "wiki/tree_paths.hpp"

namespace halvo::wiki {
namespace fs = std::filesystem;

namespace {

using Visited = std::set<std::pair<dev_t, ino_t>>;

void collect(const fs::path& folder, const fs::path& space_folder, std::vector<std::string>& out,
             Visited& visited) {
    struct stat self {};
    if (::stat(folder.c_str(), &self) != 0) return;
    // A folder met again (a link back up the tree) is walked only once.
    if (!visited.insert({self.st_dev, self.st_ino}).second) return;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return;
        const auto& entry = *it;
        std::error_code kind_ec;
        if (entry.is_directory(kind_ec)) {
            if (entry.path().filename() == ".git") continue;
            collect(entry.path(), space_folder, out, visited);
        } else if (entry.is_regular_file(kind_ec)) {
            auto rel = entry.path().lexically_relative(space_folder);
            if (rel.empty() || *rel.begin() == "..") continue;
            out.push_back(text::replace_all(text::utf8_lossy(rel.generic_string()), "\\", "/"));
        }
    }
}

std::string quote_text(std::string_view s) {
    return text::debug_quoted(s);
}

std::string require_path(const std::string& raw) {
    auto p = vault::normalize_rel_path(raw);
    if (p.empty()) throw Error("path must not be empty: " + quote_text(raw));
    return p;
}

bool exists_no_follow(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0;
}

bool is_folder(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

bool ascii_case_equal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

std::string rest_after(const std::string& path, const std::string& prefix) {
    std::string_view rest = path;
    if (text::starts_with(rest, prefix)) rest.remove_prefix(prefix.size());
    while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
    return std::string(rest);
}

// The target's parent folders, made below the Space without following a link: a link on the way
// would carry the folder out of the Space.
void make_parent(const fs::path& space_folder, const std::string& rel) {
    const std::string parent = vault::parent_folder(rel);
    if (parent.empty()) return;
    platform::UniqueFd root(::open(space_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root) throw Error(std::string(std::strerror(errno)) + ": " + space_folder.string());
    (void)platform::make_dirs_beneath(root.get(), parent);
}

// A source reached through a linked folder lies outside the Space's own tree: renaming it would
// change another tree and pull its files into this one.
void refuse_behind_link(const fs::path& space_folder, const fs::path& src, const std::string& rel) {
    if (watcher::find_link_on_way(space_folder, src).kind == watcher::LinkWalk::Kind::FolderLink)
        throw Error("cannot move " + quote_text(rel) + ": it lies behind a link");
}

path_moves::MoveContext move_context(const DocServices& svc, const db::Pool& pool,
                                     const SpaceContext& ctx, const identity::LocalUser& person) {
    return {pool, ctx.workspace, ctx.space, person, svc.sync};
}

}  // namespace

void collect_files_under(const fs::path& folder, const fs::path& space_folder,
                         std::vector<std::string>& out) {
    Visited visited;
    collect(folder, space_folder, out, visited);
}

std::vector<std::string> list_parent_subfolders(const fs::path& folder) {
    const auto parent = folder.parent_path();
    if (parent.empty() || parent == folder) return {};
    std::error_code ec;
    fs::directory_iterator it(parent, ec);
    if (ec) return {"<unreadable>"};
    std::vector<std::string> names;
    for (; it != fs::directory_iterator() && names.size() < 40; it.increment(ec)) {
        if (ec) break;
        std::error_code kind_ec;
        if (it->is_symlink(kind_ec) || !it->is_directory(kind_ec)) continue;
        names.push_back(text::utf8_lossy(it->path().filename().string()));
    }
    std::sort(names.begin(), names.end());
    return names;
}

void rename_folder(const DocServices& svc, const db::Pool& pool, const Uuid& space_id,
                   const std::string& from_raw, const std::string& to_raw) {
    const auto from = require_path(from_raw);
    auto to = require_path(to_raw);
    // `safe_rel_path`: watcher::holdable_rel_path is that rule.
    to = fit_folder_path(watcher::holdable_rel_path(to));
    if (from == to) return;

    const auto ctx = load_space_context(pool, space_id);
    const auto src = ctx.folder / from;
    const auto dst = ctx.folder / to;
    refuse_behind_link(ctx.folder, src, from);
    if (!is_folder(src)) {
        std::cerr << "rename_folder: source folder missing on disk: " << from << " -> " << to
                  << " (project " << space_id.hyphenated()
                  << "); parent holds: " << text::join(list_parent_subfolders(src), ", ")
                  << std::endl;
        throw Error("source folder does not exist: " + from);
    }
    const bool case_only = ascii_case_equal(from, to);
    if (exists_no_follow(dst) && !case_only) throw Error("something already exists at " + to);
    const auto person = require_local_identity(pool);
    make_parent(ctx.folder, to);
    if (case_only) {
        const auto temp = ctx.folder / (from + ".rename-" + text::to_lower(Ulid::generate().str()));
        platform::rename_no_replace(src, temp);
        try {
            platform::rename_no_replace(temp, dst);
        } catch (...) {
            // The folder goes back under its own name rather than stay under the temporary one.
            if (platform::try_rename_no_replace(temp, src) != 0)
                std::cerr << "rename_folder: " << from << " left at " << temp.string() << std::endl;
            throw;
        }
    } else {
        platform::rename_no_replace(src, dst);
    }

    const auto mctx = move_context(svc, pool, ctx, person);
    path_moves::move_folder_in_index(mctx, from, to);
    if (case_only) return;
    std::vector<std::string> moved;
    collect_files_under(dst, ctx.folder, moved);
    for (const auto& now : moved) {
        const auto old = join_rel_path(from, rest_after(now, to));
        try {
            rewrite_moved_doc_links(svc, pool, ctx, person, from, old, now);
        } catch (const Error& e) {
            std::cerr << "warning: rename_folder: asset rewrite of " << now
                      << " failed: " << e.outermost() << std::endl;
        } catch (const std::exception& e) {
            std::cerr << "warning: rename_folder: asset rewrite of " << now
                      << " failed: " << e.what() << std::endl;
        }
    }
}

void move_folder(const DocServices& svc, const db::Pool& pool, const Uuid& space_id,
                 const std::string& from_raw, const std::string& to_raw) {
    const auto from = require_path(from_raw);
    const auto to = fit_folder_path(require_path(to_raw));
    if (from == to) return;
    const auto ctx = load_space_context(pool, space_id);
    const auto src = ctx.folder / from;
    const auto dst = ctx.folder / to;
    refuse_behind_link(ctx.folder, src, from);
    if (!is_folder(src)) return;
    if (exists_no_follow(dst))
        throw Error("a folder named \"" + to + "\" already exists in this space");
    const auto person = require_local_identity(pool);
    std::vector<std::string> listed;
    collect_files_under(src, ctx.folder, listed);
    make_parent(ctx.folder, to);
    platform::rename_no_replace(src, dst);

    const auto mctx = move_context(svc, pool, ctx, person);
    for (const auto& old : listed) {
        const auto now = to + "/" + rest_after(old, from);
        auto warn = [&](const char* what, const std::string& path, const std::string& why) {
            std::cerr << "warning: move_folder: " << what << path << " failed: " << why
                      << std::endl;
        };
        try {
            path_moves::apply_file_move(mctx, old, now);
        } catch (const Error& e) {
            warn("re-point ", old + " -> " + now, e.outermost());
        } catch (const std::exception& e) {
            warn("re-point ", old + " -> " + now, e.what());
        }
        try {
            rewrite_moved_doc_links(svc, pool, ctx, person, from, old, now);
        } catch (const Error& e) {
            warn("asset rewrite of ", now, e.outermost());
        } catch (const std::exception& e) {
            warn("asset rewrite of ", now, e.what());
        }
    }
    reindex::rebuild_project_index(pool, ctx.workspace, ctx.space, {from, to});
}

}  // namespace halvo::wiki
