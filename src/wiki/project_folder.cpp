// Finding, claiming and adopting a home project's folder inside its storage Space: listings of
// the storage folder, the folder cache in `home_projects` and the claim check.
#include "wiki/project_folder.hpp"

#include <algorithm>
#include <system_error>
#include <vector>

#include "core/best_effort.hpp"
#include "core/error.hpp"
#include "core/log.hpp"
#include "core/text.hpp"
#include "home/folder_names.hpp"
#include "spaces/storage.hpp"
#include "wiki/project_anchor.hpp"
#include "wiki/project_retire.hpp"

namespace halvo::wiki {
namespace fs = std::filesystem;

namespace {

auto logger() {
    return log::get("halvo_lib::wiki");
}

bool is_hidden(const fs::path& name) {
    return text::utf8_lossy(name.string()).starts_with('.');
}

// The immediate entries of a folder (name and whether it is a real directory); nothing when the
// folder cannot be listed. Entries that cannot be examined are skipped.
struct Entry {
    std::string name;
    bool real_dir;
};
std::optional<std::vector<Entry>> list_entries(const fs::path& folder, bool stop_at_first = false) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return std::nullopt;
    std::vector<Entry> out;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        auto st = it->symlink_status(ec);
        if (ec) {
            ec.clear();
            continue;
        }
        out.push_back({it->path().filename().string(), fs::is_directory(st)});
        if (stop_at_first) break;
    }
    return out;
}

bool is_single_name(const std::string& name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\\\0", 3)) == std::string::npos;
}

std::string quoted_list(const std::vector<std::string>& names) {
    std::string out = "[";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i) out += ", ";
        out += text::debug_quoted(text::utf8_lossy(names[i]));
    }
    return out + "]";
}

}  // namespace

bool folder_has_content(const fs::path& folder) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return false;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return false;
        if (is_hidden(it->path().filename())) continue;
        auto st = it->symlink_status(ec);
        if (ec) {
            ec.clear();
            continue;
        }
        if (!fs::is_directory(st)) return true;
        auto inner = list_entries(it->path(), true);
        if (inner && !inner->empty()) return true;
    }
    return false;
}

std::optional<std::string> find_anchored_project_folder(const fs::path& space_folder,
                                                        const std::string& project_uid) {
    auto entries = list_entries(space_folder);
    if (!entries) return std::nullopt;
    std::vector<std::string> matches;
    for (const auto& e : *entries) {
        if (!e.real_dir || is_hidden(e.name)) continue;
        auto anchor = read_project_anchor(space_folder / e.name);
        if (anchor && anchor->project_uid == project_uid) matches.push_back(e.name);
    }
    if (matches.empty()) return std::nullopt;
    if (matches.size() > 1) {
        std::vector<std::pair<bool, std::string>> keyed;
        for (auto& m : matches) keyed.emplace_back(!folder_has_content(space_folder / m), m);
        std::sort(keyed.begin(), keyed.end());
        matches.clear();
        for (auto& [empty, m] : keyed) matches.push_back(m);
        logger()->warn("project {} is claimed by {} folders in {} ({}) — serving {}", project_uid,
                       matches.size(), space_folder.string(), quoted_list(matches),
                       text::debug_quoted(text::utf8_lossy(matches.front())));
    }
    return matches.front();
}

void cache_folder_slug(const db::Pool& pool, const Uuid& home_project, const std::string& name) {
    try {
        pool.execute(
            "update home_projects set folder_slug = $2 where id = $1 and folder_slug is distinct "
            "from $2",
            {home_project, name});
    } catch (const std::exception&) {
        // The cache only saves a scan; failing to write it never fails (nor troubles) the caller,
        // and the next resolution's scan finds the folder again.
    }
}

std::pair<std::string, std::string> home_project_uid_and_name(const db::Pool& pool,
                                                              const Uuid& home_project) {
    auto row =
        pool.query_one("select project_uid, name from home_projects where id = $1", {home_project});
    return {row.text("project_uid"), row.text("name")};
}

HomeProjectFolder home_project_folder_in(const db::Pool& pool, const Uuid& home_project,
                                         const fs::path& storage_folder) {
    auto row = pool.query_one(
        "select project_uid, name, folder_slug from home_projects where id = $1", {home_project});
    const auto uid = row.text("project_uid");
    const auto name = row.text("name");
    const auto cached = row.opt_text("folder_slug");
    using Kind = HomeProjectFolder::Kind;

    // The cache names one folder of the storage folder; anything else is not trusted as a name.
    if (cached && is_single_name(*cached)) {
        auto folder = storage_folder / *cached;
        auto anchor = read_project_anchor(folder);
        if (anchor && anchor->project_uid == uid && folder_has_content(folder))
            return {Kind::Found, folder, *cached};
    }
    if (auto found = find_anchored_project_folder(storage_folder, uid)) {
        cache_folder_slug(pool, home_project, *found);
        return {Kind::Found, storage_folder / *found, *found};
    }
    auto wanted = home::project_folder_slug(name);
    auto path = storage_folder / wanted;
    std::error_code ec;
    if (!fs::is_directory(path, ec)) return {Kind::Proposed, path, wanted};
    auto anchor = read_project_anchor(path);
    if (anchor) {
        auto claimed = pool.query_one(
            "select exists(select 1 from home_projects h where h.project_uid = $2 and "
            "h.workspace_id = (select workspace_id from home_projects where id = $1)) as in_ws, "
            "exists(select 1 from channel_cache c join home_projects me on me.id = $1 join "
            "workspaces w on w.id = me.workspace_id join organizations o on o.id = "
            "w.organization_id where c.org_id = o.workos_org_id and c.project_uid = $2) as in_org",
            {home_project, anchor->project_uid});
        if (claimed.boolean("in_ws") || claimed.boolean("in_org"))
            return {Kind::Proposed, path, wanted};
    }
    // Unanchored, or anchored to an identity nobody here knows: the folder is claimed by name.
    cache_folder_slug(pool, home_project, wanted);
    return {Kind::Found, path, wanted};
}

ProjectFolder adopt_home_project_folder_in(const db::Pool& pool, const Uuid& home_project,
                                           const fs::path& storage_folder) {
    auto [uid, name] = home_project_uid_and_name(pool, home_project);
    auto folder = home_project_folder_in(pool, home_project, storage_folder);
    if (folder.kind == HomeProjectFolder::Kind::Found) {
        try {
            write_project_anchor(folder.path, uid, name);
        } catch (const std::exception& e) {
            logger()->warn("adopting {} failed ({}) — serving it unanchored", folder.path.string(),
                           display_chain(e));
        }
        return {folder.path, folder.name};
    }
    if (auto anchor = read_project_anchor(folder.path); anchor && anchor->project_uid != uid)
        throw Error("\"" + name + "\" cannot claim its folder: \"" + folder.name +
                    "\" in this space belongs to another project. Rename one of them.");
    std::error_code ec;
    fs::create_directories(folder.path, ec);
    if (ec || !fs::is_directory(folder.path))
        throw Error(
            "create " + folder.path.string() + ": " +
            (ec ? ec.message() : std::make_error_code(std::errc::not_a_directory).message()));
    write_project_anchor(folder.path, uid, name);
    cache_folder_slug(pool, home_project, folder.name);
    return {folder.path, folder.name};
}

ProjectFolder require_home_project_folder_in(const db::Pool& pool, const Uuid& home_project,
                                             const fs::path& storage_folder) {
    auto folder = home_project_folder_in(pool, home_project, storage_folder);
    if (folder.kind == HomeProjectFolder::Kind::Found) return {folder.path, folder.name};
    // The proposed folder name stands in, silently, for a name that cannot be read.
    std::string name = folder.name;
    try {
        if (auto row =
                pool.query_opt("select name from home_projects where id = $1", {home_project}))
            name = row->text("name");
    } catch (const std::exception&) {
        log_best_effort_failure("halvo_lib::home", "reading the home project's name");
    }
    logger()->warn("no folder for home project {} ({}); expected it at {}", home_project.str(),
                   text::debug_quoted(name), folder.path.string());
    throw Error("\"" + name +
                "\" has no folder on this machine yet. It may still be syncing — try again in a "
                "moment.");
}

HomeProjectFolder home_project_folder(const db::Pool& pool,
                                      const spaces::StorageServices& storage_services,
                                      const Uuid& home_project) {
    auto storage = spaces::resolve_home_project_storage(pool, storage_services, home_project);
    return home_project_folder_in(pool, home_project, storage.folder);
}

ProjectFolder adopt_home_project_folder(const db::Pool& pool,
                                        const spaces::StorageServices& storage_services,
                                        const Uuid& home_project) {
    // The identity is read first so that an unknown project fails before any storage work.
    home_project_uid_and_name(pool, home_project);
    auto storage = spaces::resolve_home_project_storage(pool, storage_services, home_project);
    return adopt_home_project_folder_in(pool, home_project, storage.folder);
}

ProjectFolder require_home_project_folder(const db::Pool& pool,
                                          const spaces::StorageServices& storage_services,
                                          const Uuid& home_project) {
    auto storage = spaces::resolve_home_project_storage(pool, storage_services, home_project);
    return require_home_project_folder_in(pool, home_project, storage.folder);
}

fs::path home_project_dir(const db::Pool& pool, const spaces::StorageServices& storage_services,
                          const Uuid& home_project) {
    return require_home_project_folder(pool, storage_services, home_project).path;
}

void anchor_home_project_folder_in(const db::Pool& pool, const Uuid& home_project,
                                   const fs::path& storage_folder, const std::string& folder_name) {
    // Whether the folder exists is the anchor writer's to say (its missing-folder error).
    reanchor_home_project_folder(pool, home_project, {storage_folder / folder_name, folder_name});
}

void anchor_home_project_folder(const db::Pool& pool,
                                const spaces::StorageServices& storage_services,
                                const Uuid& home_project, const std::string& folder_name) {
    fs::path storage;
    try {
        storage = spaces::resolve_home_project_storage(pool, storage_services, home_project).folder;
    } catch (const std::exception&) {
        return;  // no storage on this machine: nothing to stamp, nothing to say
    }
    anchor_home_project_folder_in(pool, home_project, storage, folder_name);
}

}  // namespace halvo::wiki
