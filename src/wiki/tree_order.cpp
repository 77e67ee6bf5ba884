// The statements of `tree_order`: each upsert changes only the column it names, so the order, the
// favourites band and the flags of one item never overwrite one another.
#include "wiki/tree_order.hpp"

namespace halvo::wiki {

std::vector<TreeOrderRow> list_tree_order(const db::Pool& pool, const Uuid& space_id) {
    std::vector<TreeOrderRow> out;
    for (const auto& row : pool.query(
             "select item_key, position, bookmarked, full_width, fav_position, archived from "
             "tree_order where project_id = $1",
             {space_id}))
        out.push_back(row.record<TreeOrderRow>());
    return out;
}

namespace {

void set_positions(const db::Pool& pool, const Uuid& space_id, const std::vector<std::string>& keys,
                   const char* statement) {
    pool.transaction([&](db::Transaction& tx) {
        for (std::size_t i = 0; i < keys.size(); ++i)
            tx.execute(statement, {space_id, keys[i], static_cast<std::int32_t>(i)});
    });
}

}  // namespace

void set_tree_order(const db::Pool& pool, const Uuid& space_id,
                    const std::vector<std::string>& keys) {
    set_positions(pool, space_id, keys,
                  "insert into tree_order (project_id, item_key, position) values ($1, $2, $3) "
                  "on conflict (project_id, item_key) do update set position = "
                  "excluded.position");
}

void set_favorites_order(const db::Pool& pool, const Uuid& space_id,
                         const std::vector<std::string>& keys) {
    set_positions(pool, space_id, keys,
                  "insert into tree_order (project_id, item_key, position, fav_position) values "
                  "($1, $2, 0, $3) on conflict (project_id, item_key) do update set fav_position "
                  "= excluded.fav_position");
}

void set_tree_flag(const db::Pool& pool, const Uuid& space_id, const std::string& item_key,
                   TreeFlag flag, bool value) {
    const char* statement = nullptr;
    switch (flag) {
        case TreeFlag::Bookmarked:
            statement =
                "insert into tree_order (project_id, item_key, position, bookmarked) values ($1, "
                "$2, 0, $3) on conflict (project_id, item_key) do update set bookmarked = "
                "excluded.bookmarked";
            break;
        case TreeFlag::Archived:
            statement =
                "insert into tree_order (project_id, item_key, position, archived) values ($1, "
                "$2, 0, $3) on conflict (project_id, item_key) do update set archived = "
                "excluded.archived";
            break;
        case TreeFlag::FullWidth:
            statement =
                "insert into tree_order (project_id, item_key, position, full_width) values ($1, "
                "$2, 0, $3) on conflict (project_id, item_key) do update set full_width = "
                "excluded.full_width";
            break;
    }
    pool.execute(statement, {space_id, item_key, value});
}

}  // namespace halvo::wiki
