// The document and file move inside a Space: normalise, fit, rename to a free name without ever
// replacing, carry the index rows and links along (path_moves), rewrite the relative links.
#include "wiki/doc_moves.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <iostream>

#include "core/error.hpp"
#include "core/text.hpp"
#include "path_moves/moves.hpp"
#include "platform/fs.hpp"
#include "vault/space_path.hpp"
#include "wiki/doc_names.hpp"
#include "wiki/doc_write.hpp"
#include "wiki/relative_links.hpp"
#include "wiki/space_context.hpp"
#include "wiki/tree_paths.hpp"

namespace halvo::wiki {
namespace fs = std::filesystem;
namespace {

std::string normalized_non_empty(std::string_view raw) {
    return non_root_path(raw);
}

bool regular_file_at(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Both names lead to one entry: the file system folds letter case (or the names are links of one
// file, which the key test of the caller tells apart).
bool same_entry(const fs::path& a, const fs::path& b) {
    struct stat sa {
    }, sb{};
    return ::lstat(a.c_str(), &sa) == 0 && ::lstat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

void make_parent_folders(const fs::path& space_folder, const std::string& rel) {
    const std::string parent = vault::parent_folder(rel);
    if (parent.empty()) return;
    platform::UniqueFd root(::open(space_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root) throw Error(std::string(std::strerror(errno)) + ": " + space_folder.string());
    (void)platform::make_dirs_beneath(root.get(), parent);
}

std::string move_on_disk(const DocServices& svc, const db::Pool& pool, const Uuid& space_id,
                         std::string_view from_rel, std::string_view to_rel, bool rewrite_links) {
    const std::string from = normalized_non_empty(from_rel);
    const std::string to = normalized_non_empty(to_rel);
    const std::string target = fit_rel_path(to);
    if (target == from) return from;
    const auto ctx = load_space_context(pool, space_id);
    if (!regular_file_at(ctx.folder / from)) return from;
    const auto person = require_local_identity(pool);

    const std::string used = rename_to_free_path(ctx.folder, from, target);

    path_moves::MoveContext move{pool, ctx.workspace, ctx.space, person, svc.sync};
    path_moves::apply_file_move(move, from, used);

    if (rewrite_links) {
        try {
            rewrite_moved_doc_links(svc, pool, ctx, person, from, from, used);
        } catch (const Error& e) {
            std::cerr << "warning: move_doc: asset rewrite of " << used
                      << " failed: " << e.display() << std::endl;
        } catch (const std::exception& e) {
            std::cerr << "warning: move_doc: asset rewrite of " << used << " failed: " << e.what()
                      << std::endl;
        }
    }
    return used;
}

}  // namespace

std::string rename_to_free_path(const fs::path& space_folder, const std::string& from,
                                const std::string& target) {
    make_parent_folders(space_folder, target);
    std::string candidate = target;
    for (int attempt = 0; attempt < kFreeNameAttempts; ++attempt) {
        try {
            platform::rename_no_replace(space_folder / from, space_folder / candidate);
            return candidate;
        } catch (const Error&) {
            if (!exists_no_follow(space_folder / candidate)) throw;
        }
        if (attempt == 0 && vault::path_key(from) == vault::path_key(candidate) &&
            same_entry(space_folder / from, space_folder / candidate)) {
            // The file system folds letter case, so the new spelling names the file itself: go
            // through a temporary name in the same folder, then take the new spelling.
            const std::string temp = join_rel_path(vault::parent_folder(candidate),
                                                   ".halvo-rename" + random_name_suffix() + ".tmp");
            platform::rename_no_replace(space_folder / from, space_folder / temp);
            try {
                platform::rename_no_replace(space_folder / temp, space_folder / candidate);
                return candidate;
            } catch (const Error&) {
                // Two real names of one file (a hard link): back, and a suffixed name as usual.
                platform::rename_no_replace(space_folder / temp, space_folder / from);
            }
        }
        // Each new candidate comes from the target, so suffixes never pile up.
        candidate = suffixed_rel_path(target);
    }
    throw Error("no free file name for " + target);
}

std::string move_doc_on_disk(const DocServices& svc, const db::Pool& pool, const Uuid& space_id,
                             std::string_view from_rel, std::string_view to_rel) {
    return move_on_disk(svc, pool, space_id, from_rel, to_rel, true);
}

std::string move_file_on_disk(const DocServices& svc, const db::Pool& pool, const Uuid& space_id,
                              std::string_view from_rel, std::string_view to_rel) {
    return move_on_disk(svc, pool, space_id, from_rel, to_rel, false);
}

}  // namespace halvo::wiki
