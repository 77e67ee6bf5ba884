// The user's own organisation of a Space's tree that no file carries: manual order, bookmarks and
// the favourites order, full width and the archive flag of loose files (`tree_order`, this device).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/ids.hpp"
#include "core/record.hpp"
#include "db/pool.hpp"

namespace halvo::wiki {

// One `tree_order` row as the front end reads it.
struct TreeOrderRow {
    std::string item_key;
    std::int32_t position = 0;
    bool bookmarked = false;
    bool full_width = false;
    std::optional<std::int32_t> fav_position;
    bool archived = false;
};
HALVO_RECORD(TreeOrderRow, HALVO_F("item_key", item_key), HALVO_F("position", position),
             HALVO_F("bookmarked", bookmarked), HALVO_F("full_width", full_width),
             HALVO_F("fav_position", fav_position), HALVO_F("archived", archived))

// Every row of the Space, in the database's order (none for an unknown Space).
std::vector<TreeOrderRow> list_tree_order(const db::Pool& pool, const Uuid& space_id);

// One sibling group in its new order: the i-th key gets `position` i, in one transaction; rows the
// list does not name are left as they are.
void set_tree_order(const db::Pool& pool, const Uuid& space_id,
                    const std::vector<std::string>& keys);
// The favourites band in its new order: the i-th key gets `fav_position` i (never `bookmarked`).
void set_favorites_order(const db::Pool& pool, const Uuid& space_id,
                         const std::vector<std::string>& keys);

// The single-column flags; a key without a row gets one with position 0 and defaults elsewhere.
enum class TreeFlag { Bookmarked, Archived, FullWidth };
void set_tree_flag(const db::Pool& pool, const Uuid& space_id, const std::string& item_key,
                   TreeFlag flag, bool value);

}  // namespace halvo::wiki
