// The favourites hydration and push: document homes resolved outside the transaction, the rewrite
// and the moved keys in one transaction, the pushes after the commit.
#include "wiki_prefs/favorites.hpp"

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <set>

#include "core/error.hpp"
#include "core/log.hpp"
#include "wiki_prefs/prefs.hpp"

namespace halvo::wiki_prefs {
namespace {

constexpr const char* kFavoriteKeys =
    "select item_key from tree_order where project_id = $1 and bookmarked order by fav_position "
    "asc nulls last, position, item_key";

template <class Exec>
std::vector<std::string> keys_of(Exec& exec, const Uuid& space) {
    std::vector<std::string> out;
    for (const auto& row : exec.query(kFavoriteKeys, {space})) out.push_back(row.text("item_key"));
    return out;
}

bool contains(const std::vector<std::string>& list, const std::string& key) {
    return std::find(list.begin(), list.end(), key) != list.end();
}

}  // namespace

std::vector<std::string> favorite_keys(const db::Pool& pool, const Uuid& space) {
    return keys_of(pool, space);
}

void push_favorites(cloud::SessionAccess& access, const Uuid& space,
                    const std::vector<std::string>& keys) {
    const auto route = prefs_route(space.hyphenated(), "/favorites");
    write_wiki_prefs(access, "PUT", route, nlohmann::json{{"keys", keys}}.dump());
}

std::vector<Uuid> hydrate_favorites(cloud::SessionAccess& access, const db::Pool& pool,
                                    const std::map<std::string, std::vector<std::string>>& cloud,
                                    bool keep_local) {
    // Cloud lists by Space. A key that is no UUID is dropped with its list. So is a Space that has
    // no row here (not on this machine, or left): writing its list would fail on the reference to
    // the Space and roll back every other Space's hydration with it.
    std::map<Uuid, std::vector<std::string>> lists;
    for (const auto& [key, list] : cloud) {
        auto id = Uuid::parse(key);
        if (!id) continue;
        if (!pool.query_opt("select 1 from projects where id = $1", {*id})) {
            log::get("halvo_lib::wiki")
                ->warn("wiki prefs: favorites of {} not hydrated: no such Space here",
                       id->hyphenated());
            continue;
        }
        lists[*id] = list;
    }

    std::vector<Uuid> local_spaces;
    for (const auto& row :
         pool.query("select distinct project_id from tree_order where bookmarked"))
        local_spaces.push_back(row.uuid("project_id"));

    // Document homes: a "doc:" favourite belongs to the Space that indexes the document here.
    std::map<Uuid, std::vector<std::string>> wanted, moved;
    for (const auto& [space, list] : lists) {
        std::vector<std::string> kept;
        for (const auto& key : list) {
            Uuid home = space;
            if (key.starts_with("doc:")) {
                std::vector<Uuid> holders;
                for (const auto& row : pool.query(
                         "select project_id from pages where doc_id = $1 order by project_id",
                         {key.substr(4)}))
                    holders.push_back(row.uuid("project_id"));
                if (!holders.empty() &&
                    std::find(holders.begin(), holders.end(), space) == holders.end())
                    home = holders.front();
            }
            if (home == space)
                kept.push_back(key);
            else
                moved[home].push_back(key);
        }
        wanted[space] = std::move(kept);
    }

    std::set<Uuid> changed, push;
    if (keep_local) {
        for (auto& [space, list] : wanted) {
            bool appended = false;
            for (const auto& key : keys_of(pool, space)) {
                if (contains(list, key)) continue;
                bool moved_elsewhere = std::any_of(moved.begin(), moved.end(), [&](const auto& m) {
                    return contains(m.second, key);
                });
                if (moved_elsewhere) continue;
                list.push_back(key);
                appended = true;
            }
            if (appended) push.insert(space);
        }
    }

    pool.transaction([&](db::Transaction& tx) {
        for (const auto& [space, list] : wanted) {
            auto current = keys_of(tx, space);
            tx.execute(
                "update tree_order set bookmarked = false, fav_position = null where project_id = "
                "$1 and bookmarked",
                {space});
            for (std::size_t i = 0; i < list.size(); ++i)
                tx.execute(
                    "insert into tree_order (project_id, item_key, position, bookmarked, "
                    "fav_position) values ($1, $2, 0, true, $3) on conflict (project_id, item_key) "
                    "do update set bookmarked = true, fav_position = excluded.fav_position",
                    {space, list[i], static_cast<std::int32_t>(i)});
            if (current != list) changed.insert(space);
            if (lists.at(space).size() != list.size()) push.insert(space);
        }
        for (const auto& [home, keys] : moved) {
            for (const auto& key : keys)
                tx.execute(
                    "insert into tree_order (project_id, item_key, position, bookmarked) values "
                    "($1, $2, 0, true) on conflict (project_id, item_key) do update set bookmarked "
                    "= true",
                    {home, key});
            changed.insert(home);
            push.insert(home);
        }
    });

    for (const auto& space : local_spaces)
        if (!lists.count(space)) push.insert(space);

    for (const auto& space : push) {
        auto keys = keys_of(pool, space);
        try {
            push_favorites(access, space, keys);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "wiki prefs: favorites of %s not pushed: %s\n",
                         space.hyphenated().c_str(), display_chain(e).c_str());
        }
    }
    return {changed.begin(), changed.end()};
}

}  // namespace halvo::wiki_prefs
