// The split hand-back: the local-only list, the kept place chosen once per folder, the moves that
// never replace, the commit in the Personal, the folder set aside, and the `split_handbacks` row.
#include "watcher/split_handback.hpp"

#include <sys/stat.h>

#include <algorithm>

#include "core/log.hpp"
#include "core/runtime.hpp"
#include "core/text.hpp"
#include "home/project_anchor.hpp"
#include "platform/fs.hpp"
#include "spaces/personal.hpp"
#include "watcher/indexing.hpp"
#include "watcher/names.hpp"
#include "watcher/space_write.hpp"

namespace halvo::watcher {
namespace fs = std::filesystem;

namespace {

auto spaces_log() {
    return log::get("halvo_lib::spaces");
}

bool exists_nofollow(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0;
}

// A move that never replaces what lies at the destination: a name taken meanwhile is searched
// again, a bounded number of times.
fs::path move_to_free_name(const fs::path& source, fs::path dest) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        dest = free_file_path(dest);
        try {
            platform::rename_no_replace(source, dest);
            return dest;
        } catch (const Error&) {
            if (!exists_nofollow(dest)) throw;
        }
    }
    throw Error("no free name for " + dest.string());
}

std::optional<std::string> relative_under(const fs::path& base, const fs::path& p) {
    auto walk = find_link_on_way(base, p);
    if (walk.kind == LinkWalk::Kind::Outside) return std::nullopt;
    return space_rel_text(base, p);
}

}  // namespace

fs::path handback_recovery_dir(const fs::path& general_folder) {
    return general_folder / ".git" / "kaddis-handback";
}

std::vector<std::string> files_only_here(const db::Pool& pool, const LocalOnlyMeasure& measure,
                                         const Uuid& general_id) {
    std::vector<std::string> out = measure.only_here;
    for (const auto& p : measure.pointer_files) {
        bool landed = pool.query_one(
                              "select exists(select 1 from files where project_id = $1 and "
                              "rel_path = $2 and blob_sha256 = $3 and blob_uploaded) as x",
                              {general_id, p.path, p.sha256})
                          .boolean("x");
        if (!landed) out.push_back(p.path);
    }
    std::sort(out.begin(), out.end());
    return out;
}

void clear_folder_index_rows(const db::Pool& pool, const Uuid& general_id, const std::string& dir) {
    // One change: a failure part-way leaves the folder's rows as they were, not half cleared.
    pool.transaction([&](db::Transaction& tx) {
        for (const char* table : {"sync_conflicts", "collections", "pages", "files"}) {
            try {
                tx.execute(std::string("delete from ") + table +
                               " where project_id = $1 and (left(rel_path, length($2) + 1) = $2 "
                               "|| '/' or rel_path = $2)",
                           {general_id, dir});
            } catch (Error& e) {
                e.context(std::string("clear ") + table + " under " + dir);
                throw;
            }
        }
    });
}

KeptFiles keep_local_only_files(const IndexContext& ctx, const spaces::Workspace& workspace,
                                const fs::path& general_folder, const SplitFolder& folder,
                                const std::vector<std::string>& list) {
    const auto& pool = ctx.pool;
    auto personal = spaces::find_personal_space(pool, workspace.id);
    if (!personal)
        throw Error(
            "holds files only this computer has and this machine has no Personal to keep them in");
    const fs::path personal_folder = spaces::space_folder(workspace, *personal);

    // A row recorded earlier with nothing kept has no place yet: it gets one now, and the insert
    // below fills its empty columns instead of leaving them empty for ever.
    std::optional<std::string> kept_at;
    if (auto row = pool.query_opt(
            "select kept_at from split_handbacks where workspace_id = $1 and dir = $2",
            {workspace.id, folder.dir}))
        kept_at = row->opt_text("kept_at");
    if (!kept_at) {
        const fs::path from_here = personal_folder / "From this machine";
        std::error_code ec;
        fs::create_directories(from_here, ec);
        if (ec) throw Error(ec.message()).context("create " + from_here.string());
        auto place = free_child_path(from_here, folder.dir);
        auto last = place.filename().string();
        kept_at = "From this machine/" + (text::is_valid_utf8(last) ? last : folder.dir);
    }
    pool.execute(
        "insert into split_handbacks (workspace_id, dir, project_id, personal_id, kept_at) values "
        "($1, $2, $3, $4, $5) on conflict (workspace_id, dir) do update set personal_id = "
        "coalesce(split_handbacks.personal_id, excluded.personal_id), kept_at = "
        "coalesce(split_handbacks.kept_at, excluded.kept_at)",
        {workspace.id, folder.dir, folder.project_id, personal->id, *kept_at});

    std::vector<std::string> collected;
    const std::string prefix = folder.dir + "/";
    for (const auto& path : list) {
        std::string rest = text::starts_with(path, prefix) ? path.substr(prefix.size()) : path;
        const fs::path source = general_folder / fs::path(path);
        const fs::path dest = personal_folder / fs::path(*kept_at) / fs::path(rest);
        if (find_link_on_way(general_folder, source).kind != LinkWalk::Kind::NoLink ||
            find_link_on_way(personal_folder, dest).kind != LinkWalk::Kind::NoLink)
            throw Error("a link or a path outside the folder is on the way")
                .context("keep " + source.string() + " in the Personal");
        std::error_code ec;
        fs::create_directories(dest.parent_path(), ec);
        if (ec) throw Error(ec.message()).context("create " + dest.parent_path().string());
        fs::path landed;
        try {
            landed = move_to_free_name(source, dest);
        } catch (Error& e) {
            e.context("keep " + source.string() + " in the Personal");
            throw;
        }
        if (auto rel = relative_under(fs::path(workspace.root_path), landed))
            collected.push_back(text::utf8_lossy(*rel));
    }
    if (auto author = identity::local_identity(pool))
        index_changed_paths(ctx, workspace, collected, *author, false);
    pool.execute(
        "update split_handbacks set files = files + $3, at = now() where workspace_id = $1 and "
        "dir = $2",
        {workspace.id, folder.dir, static_cast<std::int32_t>(collected.size())});
    return {*kept_at, collected.size()};
}

void hand_back_unjoined_folder(const IndexContext& ctx, const spaces::Workspace& workspace,
                               const fs::path& general_folder, const SpaceRow& general,
                               const SplitFolder& folder, const MeasureLocalOnlyWork& measure) {
    const fs::path dir = general_folder / folder.dir;
    auto measured = measure(general_folder, general, folder);
    if (!measured) throw Error("could not tell which of its files only this computer has");
    auto list = files_only_here(ctx.pool, *measured, general.id);
    std::optional<std::string> uid;
    if (auto anchor = home::read_project_anchor(dir)) uid = anchor->project_uid;
    if (!list.empty()) {
        auto kept = keep_local_only_files(ctx, workspace, general_folder, folder, list);
        spaces_log()->info(
            "spaces: {} is a project this person is not in; {} file(s) in it only this computer "
            "had were kept in the Personal at {}, the rest left this machine (the project's repo "
            "on the server has it)",
            folder.dir, kept.count, kept.kept_at);
    }
    // The folder is set aside inside the General's git folder rather than deleted, so whatever the
    // measure could not see can still be recovered by hand.
    auto removal = rt::spawn_blocking([dir, general_folder] {
        const fs::path aside = handback_recovery_dir(general_folder);
        std::error_code ec;
        fs::create_directories(aside, ec);
        if (ec) throw Error(ec.message()).context("remove " + dir.string());
        auto target = aside / (dir.filename().string() + "-" + Uuid::v4().simple());
        try {
            platform::rename_no_replace(dir, target);
        } catch (const Error& e) {
            if (!exists_nofollow(dir)) return;
            throw Error(e.display()).context("remove " + dir.string());
        }
    });
    try {
        removal.get();
    } catch (const Error&) {
        throw;
    } catch (const std::exception& e) {
        throw Error(e.what()).context("join the removal");
    }
    clear_folder_index_rows(ctx.pool, general.id, folder.dir);
    ctx.pool.execute(
        "insert into split_handbacks (workspace_id, dir, project_id, project_uid, files) values "
        "($1, $2, $3, $4, 0) on conflict (workspace_id, dir) do update set project_uid = "
        "coalesce(split_handbacks.project_uid, excluded.project_uid)",
        {workspace.id, folder.dir, folder.project_id, uid});
    if (list.empty())
        spaces_log()->info(
            "spaces: {} is a project this person is not in; its folder left this machine (the "
            "project's repo on the server has it)",
            folder.dir);
}

}  // namespace halvo::watcher
