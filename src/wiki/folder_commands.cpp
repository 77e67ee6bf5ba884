// Command bodies of the tree's folders and of the user's organisation of the tree: folder
// sidecars, tree order, bookmarks, favourites order, full width and the loose-file archive flag.
#include <nlohmann/json.hpp>

#include "context/app_context.hpp"
#include "db/app_state.hpp"
#include "dispatch/args.hpp"
#include "dispatch/error_text.hpp"
#include "wiki/commands.hpp"
#include "wiki/deleted_docs.hpp"
#include "wiki/folder_moves.hpp"
#include "wiki/folder_sidecar.hpp"
#include "wiki/space_moves.hpp"
#include "wiki/tree_order.hpp"

namespace halvo::wiki {
namespace {

using dispatch::json_field;

const db::Pool& pool_of(dispatch::Call& c, std::shared_ptr<db::AppState>& keep) {
    keep = c.context().index.need(c);
    return keep->pool;
}

std::shared_ptr<const DocServices> services_of(dispatch::Call& c) {
    return doc_services_in(c.context());
}

std::string set_folder_appearance_cmd(dispatch::Call& c) {
    std::shared_ptr<db::AppState> keep;
    const auto& pool = pool_of(c, keep);
    auto id = json_field<Uuid>(c, "projectId");
    auto dir = json_field<std::string>(c, "dirRel");
    auto icon = json_field<std::optional<std::string>>(c, "icon");
    auto color = json_field<std::optional<std::string>>(c, "iconColor");
    set_folder_appearance(*services_of(c), pool, id, dir, icon, color);
    return dispatch::kJsonNull;
}

std::string set_folder_archived_cmd(dispatch::Call& c) {
    std::shared_ptr<db::AppState> keep;
    const auto& pool = pool_of(c, keep);
    auto id = json_field<Uuid>(c, "projectId");
    auto dir = json_field<std::string>(c, "dirRel");
    auto archived = json_field<bool>(c, "archived");
    set_folder_archived(*services_of(c), pool, id, dir, archived);
    return dispatch::kJsonNull;
}

std::string list_tree_order_cmd(dispatch::Call& c) {
    std::shared_ptr<db::AppState> keep;
    const auto& pool = pool_of(c, keep);
    auto id = json_field<Uuid>(c, "projectId");
    return rec::write(list_tree_order(pool, id));
}

std::string set_tree_order_cmd(dispatch::Call& c) {
    std::shared_ptr<db::AppState> keep;
    const auto& pool = pool_of(c, keep);
    auto id = json_field<Uuid>(c, "projectId");
    auto keys = json_field<std::vector<std::string>>(c, "keys");
    set_tree_order(pool, id, keys);
    return dispatch::kJsonNull;
}

std::string set_favorites_order_cmd(dispatch::Call& c) {
    std::shared_ptr<db::AppState> keep;
    const auto& pool = pool_of(c, keep);
    auto id = json_field<Uuid>(c, "projectId");
    auto keys = json_field<std::vector<std::string>>(c, "keys");
    set_favorites_order(pool, id, keys);
    return dispatch::kJsonNull;
}

template <TreeFlag Flag>
std::string set_flag_cmd(dispatch::Call& c) {
    static constexpr const char* kFlagKey = Flag == TreeFlag::Bookmarked ? "bookmarked"
                                            : Flag == TreeFlag::Archived ? "archived"
                                                                         : "fullWidth";
    std::shared_ptr<db::AppState> keep;
    const auto& pool = pool_of(c, keep);
    auto id = json_field<Uuid>(c, "projectId");
    auto key = json_field<std::string>(c, "itemKey");
    auto value = json_field<bool>(c, kFlagKey);
    set_tree_flag(pool, id, key, Flag, value);
    return dispatch::kJsonNull;
}

std::string list_deleted_docs_cmd(dispatch::Call& c) {
    std::shared_ptr<db::AppState> keep;
    const auto& pool = pool_of(c, keep);
    auto id = json_field<Uuid>(c, "projectId");
    return rec::write(list_deleted_docs(pool, id));
}

std::string file_restore_cmd(dispatch::Call& c) {
    std::shared_ptr<db::AppState> keep;
    const auto& pool = pool_of(c, keep);
    auto id = json_field<Uuid>(c, "projectId");
    auto rel = json_field<std::string>(c, "relPath");
    auto sha = json_field<std::string>(c, "sha");
    file_restore(*services_of(c), pool, id, rel, sha);
    return dispatch::kJsonNull;
}

std::string rename_folder_cmd(dispatch::Call& c) {
    std::shared_ptr<db::AppState> keep;
    const auto& pool = pool_of(c, keep);
    auto id = json_field<Uuid>(c, "projectId");
    auto from = json_field<std::string>(c, "fromDir");
    auto to = json_field<std::string>(c, "toDir");
    rename_folder(*services_of(c), pool, id, from, to);
    return dispatch::kJsonNull;
}

std::string move_to_space_cmd(dispatch::Call& c) {
    std::shared_ptr<db::AppState> keep;
    const auto& pool = pool_of(c, keep);
    auto from = json_field<Uuid>(c, "fromProjectId");
    auto rel = json_field<std::string>(c, "relPath");
    auto to = json_field<Uuid>(c, "toProjectId");
    return rec::write(move_to_space(*services_of(c), pool, from, rel, to));
}

}  // namespace

void register_folder_commands(dispatch::Registry& registry) {
    registry.add("set_folder_appearance", &set_folder_appearance_cmd);
    registry.add("set_folder_archived", &set_folder_archived_cmd);
    registry.add("list_tree_order", &list_tree_order_cmd);
    registry.add("set_tree_order", &set_tree_order_cmd);
    registry.add("set_favorites_order", &set_favorites_order_cmd);
    registry.add("set_bookmark", &set_flag_cmd<TreeFlag::Bookmarked>);
    registry.add("set_item_archived", &set_flag_cmd<TreeFlag::Archived>);
    registry.add("set_full_width", &set_flag_cmd<TreeFlag::FullWidth>);
    registry.add("list_deleted_docs", &list_deleted_docs_cmd);
    registry.add("file_restore", &file_restore_cmd);
    registry.add("rename_folder", &rename_folder_cmd);
    registry.add("move_to_space", &move_to_space_cmd);
}

}  // namespace halvo::wiki
