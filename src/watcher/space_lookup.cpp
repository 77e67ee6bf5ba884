// The Space lookup for indexing: slug to Space row, retired Spaces, the path below the Space folder
// in NFC, split-pending folders of a General Space and whether a Space syncs with the cloud.
#include "watcher/space_lookup.hpp"

#include "core/log.hpp"
#include "core/text.hpp"
#include "watcher/path_gates.hpp"

namespace halvo::watcher {
namespace fs = std::filesystem;

namespace {

std::vector<std::string> parts_of(const fs::path& p) {
    std::vector<std::string> out;
    for (const auto& part : p) {
        auto s = part.string();
        if (!s.empty()) out.push_back(std::move(s));
    }
    return out;
}

}  // namespace

std::optional<SpaceLookup> project_by_workspace_slug(const db::Pool& pool,
                                                     const spaces::Workspace& workspace,
                                                     std::string_view path) {
    SpaceRowCache cache;
    return project_by_workspace_slug(pool, workspace, path, cache);
}

std::optional<SpaceLookup> project_by_workspace_slug(const db::Pool& pool,
                                                     const spaces::Workspace& workspace,
                                                     std::string_view path, SpaceRowCache& cache) {
    auto slug = first_path_component(path);
    if (!slug) return std::nullopt;
    auto known = cache.find(*slug);
    if (known == cache.end()) {
        // The row and its retired stamp in one read (the access question is the same as
        // `space_access_lost`'s, asked of the row just found).
        auto row = pool.query_opt(
            "select id, workspace_id, name, slug, mode, root_path, space_kind, access_lost_at is "
            "not null as access_lost from projects where workspace_id = $1 and slug = $2",
            {workspace.id, *slug});
        std::optional<std::pair<SpaceRow, bool>> entry;
        if (row) entry.emplace(spaces::project_from_row(*row), row->boolean("access_lost"));
        known = cache.emplace(std::string(*slug), std::move(entry)).first;
    }
    if (!known->second) return std::nullopt;
    auto space = known->second->first;
    if (space.mode != "managed") return std::nullopt;
    if (known->second->second) {
        log::get("halvo_lib::watcher")
            ->debug("watcher: {} belongs to retired Space {}; not committed", path,
                    space.id.hyphenated());
        return std::nullopt;
    }
    std::string joined = text::replace_all(std::string(path), "\\", "/");
    fs::path full = fs::path(workspace.root_path) / fs::path(joined);
    fs::path folder;
    try {
        folder = spaces::space_folder(workspace, space);
    } catch (const Error&) {
        return std::nullopt;
    }
    auto base = parts_of(folder);
    auto all = parts_of(full);
    if (all.size() < base.size()) return std::nullopt;
    for (std::size_t i = 0; i < base.size(); ++i)
        if (base[i] != all[i]) return std::nullopt;
    std::string rest;
    for (std::size_t i = base.size(); i < all.size(); ++i) {
        if (!rest.empty()) rest += '/';
        rest += all[i];
    }
    rest = text::utf8_lossy(rest);
    SpaceLookup out{std::move(space), text::nfc(rest), rest};
    out.space.space_access.reset();
    return out;
}

bool space_access_lost(const db::Pool& pool, const Uuid& space_id) {
    return pool
        .query_one(
            "select exists(select 1 from projects where id = $1 and access_lost_at is not null) "
            "as lost",
            {space_id})
        .boolean("lost");
}

std::vector<std::string> split_pending_folders(const db::Pool& pool, const Uuid& general_id) {
    std::vector<std::string> out;
    try {
        for (auto row : pool.query(
                 "select dir from split_pending where general_id = $1 order by dir", {general_id}))
            out.push_back(row.text("dir"));
    } catch (const std::exception&) {
        // A failing read counts as no folders: the General's files are indexed as usual.
        out.clear();
    }
    return out;
}

bool split_pending_dirs_of(const db::Pool& pool, const SpaceRow& space, std::string_view rel,
                           SplitPendingCache& cache) {
    if (!space.space_kind || *space.space_kind != "general") return false;
    auto it = cache.find(space.id);
    if (it == cache.end())
        it = cache.emplace(space.id, split_pending_folders(pool, space.id)).first;
    return !it->second.empty() && is_under_any_dir(rel, it->second);
}

bool is_under_any_dir(std::string_view path, const std::vector<std::string>& dirs) {
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    for (const auto& d : dirs) {
        if (path == d) return true;
        if (path.size() > d.size() && text::starts_with(path, d) && path[d.size()] == '/')
            return true;
    }
    return false;
}

bool space_remote_kind(const db::Pool& pool, const Uuid& space_id) {
    auto row = pool.query_one("select remote_kind from projects where id = $1", {space_id});
    return row.opt_text("remote_kind").value_or("") == "halvo";
}

}  // namespace halvo::watcher
