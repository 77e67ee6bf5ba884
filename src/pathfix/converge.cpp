// converge_path_names: the composition under the Space's repository lock, the long-path stage that
// renames one file at a time (or one folder, then stops) and carries each move into the repository
// and the index, the Inbox rows of the shortenings and the summary.
#include "pathfix/converge.hpp"

#include "core/error.hpp"
#include "core/log.hpp"
#include "core/runtime.hpp"
#include "core/text.hpp"
#include "git/repo_lock.hpp"
#include "identity/identity.hpp"
#include "path_moves/moves.hpp"
#include "pathfix/long_names.hpp"
#include "platform/fs.hpp"
#include "watcher/names.hpp"
#include "watcher/path_gates.hpp"
#include "watcher/space_lookup.hpp"

namespace halvo::pathfix {
namespace fs = std::filesystem;

namespace {

std::vector<std::string> folder_names(std::string_view path) {
    const auto slash = path.rfind('/');
    if (slash == std::string_view::npos) return {};
    return text::split(path.substr(0, slash), '/');
}

std::string joined(const std::vector<std::string>& names, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count && i < names.size(); ++i) {
        if (i) out += '/';
        out += names[i];
    }
    return out;
}

std::string under(const std::string& folder, const std::string& name) {
    return folder.empty() ? name : folder + "/" + name;
}

// The long-path stage: fills report.shortened with the moves made, in order.
void shorten_long_paths(const path_moves::MoveContext& ctx, const fs::path& folder,
                        ConvergeReport& report) {
    auto lg = log::get("halvo_lib::pathfix");
    const std::string id = ctx.space.id.hyphenated();
    watcher::SplitPendingCache split_cache;
    for (const auto& p : report.long_paths) {
        if (watcher::split_pending_dirs_of(ctx.pool, ctx.space, p, split_cache)) continue;
        if (watcher::rel_link_on_the_way(folder, p)) continue;
        const std::string s = shorten_path(p);
        if (s == p) {
            lg->warn(
                "pathfix: {} is longer than the shared Space allows and nothing more can be cut; "
                "left as it is (project {})",
                p, id);
            continue;
        }
        const auto old_names = folder_names(p), new_names = folder_names(s);
        std::size_t differ = 0;
        const std::size_t common = std::min(old_names.size(), new_names.size());
        while (differ < common && old_names[differ] == new_names[differ]) ++differ;

        if (differ == common) {
            // Only the file name changes.
            std::error_code ec;
            if (!fs::is_regular_file(folder / p, ec)) {
                lg->info(
                    "pathfix: {} is in HEAD and not on this disk; the machine that has it shortens "
                    "it (project {})",
                    p, id);
                continue;
            }
            const auto slash = p.rfind('/');
            const std::string parent = slash == std::string::npos ? "" : p.substr(0, slash);
            const auto s_slash = s.rfind('/');
            const std::string name = s_slash == std::string::npos ? s : s.substr(s_slash + 1);
            try {
                const std::string free = watcher::next_free_path(
                    parent.empty() ? folder : folder / parent, parent, name);
                const std::string target = under(parent, free);
                if (target == p) continue;
                with_context("rename " + p + " to " + target,
                             [&] { platform::rename_no_replace(folder / p, folder / target); });
                path_moves::apply_file_move(ctx, p, target);
                report.shortened.emplace_back(p, target);
            } catch (const std::exception& e) {
                lg->warn("pathfix: could not shorten {}: {} (project {}); next pass", p,
                         display_chain(e), id);
            }
            continue;
        }
        const std::string above = joined(old_names, differ);
        const std::string old_folder = joined(old_names, differ + 1);
        std::string new_folder;
        try {
            new_folder = under(above, free_folder_name(folder, above, new_names[differ]));
            path_moves::move_space_folder(ctx, old_folder, new_folder);
        } catch (const std::exception& e) {
            lg->warn("pathfix: could not shorten the folder {} to {}: {} (project {}); next pass",
                     old_folder, new_folder, display_chain(e), id);
            continue;
        }
        // The paths below the moved folder changed: the next run takes them from there.
        report.shortened.emplace_back(old_folder, new_folder);
        break;
    }
}

}  // namespace

ConvergeReport converge_path_names(const db::Pool& pool, const spaces::Workspace& workspace,
                                   const spaces::Project& space,
                                   const std::shared_ptr<watcher::SyncTrigger>& sync) {
    if (space.mode != "managed") return {};
    const auto who = identity::local_identity(pool);
    if (!who) return {};
    const fs::path folder = spaces::space_folder(workspace, space);
    const std::string name = who->name.value_or(""), email = who->email.value_or("");

    ConvergeReport report;
    {
        git::RepoGuard guard(space.id);
        auto fut = rt::spawn_blocking([folder, id = space.id, name, email] {
            return compose_path_names(folder, id, name, email);
        });
        try {
            report = fut.get();
        } catch (const Error&) {
            throw;
        } catch (const std::exception& e) {
            throw Error(e.what()).context("path converge task panicked");
        }
    }
    if (!report.long_paths.empty()) {
        const path_moves::MoveContext ctx{pool, workspace, space, *who, sync};
        shorten_long_paths(ctx, folder, report);
    }
    report.long_paths.clear();

    const std::string id = space.id.hyphenated();
    for (const auto& [from, to] : report.shortened) {
        try {
            pool.execute(
                "insert into sync_renames (project_id, reason, from_path, to_path) values ($1, "
                "'long-path', $2, $3)",
                {space.id, from, to});
        } catch (const std::exception& e) {
            log::get("halvo_lib::inbox")
                ->warn("inbox: the rename of {} in {} could not be recorded for the Inbox: {}",
                       from, id, display_chain(e));
        }
    }
    if (!report.composed.empty() || !report.collisions.empty() || !report.shortened.empty()) {
        log::get("halvo_lib::pathfix")
            ->warn("pathfix: {} in project {}", converge_summary(report), id);
        auto diag = log::get("diag::halvo_lib::pathfix");
        for (const auto& [from, to] : report.composed)
            diag->info("pathfix: {} \u2192 {}", from, to);
        for (const auto& [from, to] : report.shortened)
            diag->info("pathfix: {} shortened to {}", from, to);
        if (sync) sync->touch_space_sync(space.id);
    }
    return report;
}

}  // namespace halvo::pathfix
