// Command bodies of the document store: arguments read by key in the specified order, the write
// guard built from `overwrite` and `base`, results written as their records, and the two events
// of a page that vanished from disk.
#include "wiki/commands.hpp"

#include <nlohmann/json.hpp>

#include "context/app_context.hpp"
#include "core/best_effort.hpp"
#include "db/app_state.hpp"
#include "dispatch/args.hpp"
#include "dispatch/error_text.hpp"
#include "wiki/doc_ops.hpp"
#include "wiki/doc_write.hpp"

namespace halvo::wiki {
namespace {

using dispatch::json_field;

const db::Pool& pool_of(dispatch::Call& c) {
    return c.context().index.need(c)->pool;
}

std::shared_ptr<const DocServices> services_of(dispatch::Call& c) {
    return doc_services_in(c.context());
}

std::optional<nlohmann::json> optional_json(dispatch::Call& c, std::string_view key) {
    const auto* v = c.find(key);
    if (!v || v->is_null()) return std::nullopt;
    return *v;
}

std::string read_doc(dispatch::Call& c) {
    auto& pool = pool_of(c);
    auto id = json_field<Uuid>(c, "projectId");
    auto rel = json_field<std::string>(c, "relPath");
    try {
        return rec::write(read_doc_in_space(*services_of(c), pool, id, rel));
    } catch (const Error& e) {
        if (e.outermost() == kDocDeleted && c.app().valid()) {
            nlohmann::json payload{{"project_id", id.hyphenated()}, {"rel_path", rel}};
            const std::string text = dispatch::json_text(payload);
            try {
                c.app().emit("file-changed", text);
                c.app().emit("doc-deleted", text);
            } catch (const std::exception&) {
                log_best_effort_failure("halvo_lib::wiki",
                                        "telling the windows the document was deleted");
            }
        }
        throw;
    }
}

std::string read_doc_raw_cmd(dispatch::Call& c) {
    auto& pool = pool_of(c);
    auto id = json_field<Uuid>(c, "projectId");
    auto rel = json_field<std::string>(c, "relPath");
    return dispatch::json_string(read_doc_raw(pool, id, rel));
}

std::string file_info_cmd(dispatch::Call& c) {
    auto& pool = pool_of(c);
    auto id = json_field<Uuid>(c, "projectId");
    auto rel = json_field<std::string>(c, "relPath");
    return rec::write(file_info(pool, id, rel));
}

std::string vault_root(dispatch::Call& c) {
    auto& pool = pool_of(c);
    auto id = json_field<Uuid>(c, "projectId");
    return dispatch::json_string(load_space_context(pool, id).workspace.root_path);
}

std::string project_root(dispatch::Call& c) {
    auto& pool = pool_of(c);
    auto id = json_field<Uuid>(c, "projectId");
    return dispatch::json_string(space_folder_text(pool, id));
}

std::string write_doc(dispatch::Call& c) {
    auto& pool = pool_of(c);
    auto id = json_field<Uuid>(c, "projectId");
    auto rel = json_field<std::string>(c, "relPath");
    auto title = json_field<std::string>(c, "title");
    auto body = json_field<std::string>(c, "body");
    auto props = optional_json(c, "props");
    auto prop_data = optional_json(c, "propData");
    auto base = json_field<std::optional<std::string>>(c, "base");
    auto overwrite = json_field<std::optional<bool>>(c, "overwrite");
    return rec::write(guarded_doc_write(*services_of(c), pool, id, rel, title, body, props,
                                        prop_data, WriteGuard::from(overwrite, base)));
}

std::string write_doc_raw(dispatch::Call& c) {
    auto& pool = pool_of(c);
    auto id = json_field<Uuid>(c, "projectId");
    auto rel = json_field<std::string>(c, "relPath");
    auto content = json_field<std::string>(c, "content");
    auto base = json_field<std::optional<std::string>>(c, "base");
    auto overwrite = json_field<std::optional<bool>>(c, "overwrite");
    return dispatch::json_string(guarded_raw_write(*services_of(c), pool, id, rel, content,
                                                   WriteGuard::from(overwrite, base)));
}

std::string create_doc(dispatch::Call& c) {
    auto& pool = pool_of(c);
    auto id = json_field<Uuid>(c, "projectId");
    auto dir = json_field<std::string>(c, "dirRel");
    auto title = json_field<std::string>(c, "title");
    return rec::write(create_doc_in_space(*services_of(c), pool, id, dir, title, "doc", "",
                                          nlohmann::json::object()));
}

std::string rename_doc_cmd(dispatch::Call& c) {
    auto& pool = pool_of(c);
    auto id = json_field<Uuid>(c, "projectId");
    auto rel = json_field<std::string>(c, "relPath");
    auto title = json_field<std::string>(c, "newTitle");
    return rec::write(rename_doc(*services_of(c), pool, id, rel, title));
}

std::string list_types_cmd(dispatch::Call& c) {
    auto& pool = pool_of(c);
    auto id = json_field<Uuid>(c, "projectId");
    return rec::write(list_types(pool, id));
}

std::string write_type(dispatch::Call& c) {
    auto& pool = pool_of(c);
    auto id = json_field<Uuid>(c, "projectId");
    auto slug = json_field<std::string>(c, "slug");
    auto name = json_field<std::string>(c, "name");
    auto icon = json_field<std::optional<std::string>>(c, "icon");
    auto icon_color = json_field<std::optional<std::string>>(c, "iconColor");
    auto props = json_field<nlohmann::json>(c, "props");
    auto template_text = json_field<std::string>(c, "template");
    return rec::write(write_doc_type(*services_of(c), pool, id, slug, name, icon, icon_color, props,
                                     template_text));
}

std::string change_doc_type_cmd(dispatch::Call& c) {
    auto& pool = pool_of(c);
    auto id = json_field<Uuid>(c, "projectId");
    auto rel = json_field<std::string>(c, "relPath");
    auto slug = json_field<std::string>(c, "typeSlug");
    return rec::write(change_doc_type(*services_of(c), pool, id, rel, slug));
}

std::string save_doc_as_type_cmd(dispatch::Call& c) {
    auto& pool = pool_of(c);
    auto id = json_field<Uuid>(c, "projectId");
    auto rel = json_field<std::string>(c, "relPath");
    auto slug = json_field<std::string>(c, "slug");
    auto name = json_field<std::string>(c, "name");
    auto icon = json_field<std::optional<std::string>>(c, "icon");
    auto icon_color = json_field<std::optional<std::string>>(c, "iconColor");
    return rec::write(
        save_doc_as_type(*services_of(c), pool, id, rel, slug, name, icon, icon_color));
}

std::string set_doc_appearance(dispatch::Call& c) {
    auto& pool = pool_of(c);
    auto id = json_field<Uuid>(c, "projectId");
    auto rel = json_field<std::string>(c, "relPath");
    HeaderChange change;
    change.appearance = true;
    change.icon = json_field<std::optional<std::string>>(c, "icon");
    change.icon_color = json_field<std::optional<std::string>>(c, "iconColor");
    return rec::write(rewrite_doc_header(*services_of(c), pool, id, rel, change));
}

std::string set_archived(dispatch::Call& c) {
    auto& pool = pool_of(c);
    auto id = json_field<Uuid>(c, "projectId");
    auto rel = json_field<std::string>(c, "relPath");
    HeaderChange change;
    change.archive = true;
    change.archived = json_field<bool>(c, "archived");
    return rec::write(rewrite_doc_header(*services_of(c), pool, id, rel, change));
}

}  // namespace

void register_commands(dispatch::Registry& registry) {
    register_tree_commands(registry);
    registry.add("read_doc", &read_doc);
    registry.add("read_doc_raw", &read_doc_raw_cmd);
    registry.add("file_info", &file_info_cmd);
    registry.add("vault_root", &vault_root);
    registry.add("project_root", &project_root);
    registry.add("write_doc", &write_doc);
    registry.add("write_doc_raw", &write_doc_raw);
    registry.add("create_doc", &create_doc);
    registry.add("rename_doc", &rename_doc_cmd);
    registry.add("list_types", &list_types_cmd);
    registry.add("write_type", &write_type);
    registry.add("change_doc_type", &change_doc_type_cmd);
    registry.add("save_doc_as_type", &save_doc_as_type_cmd);
    registry.add("set_doc_appearance", &set_doc_appearance);
    registry.add("set_archived", &set_archived);
    register_folder_commands(registry);
    register_home_folder_commands(registry);
}

}  // namespace halvo::wiki
