// Collection record files: the record's current path, its rendering on the document store's page
// form, and the write whose file name follows the title.
#include "wiki/record_file.hpp"

#include <filesystem>

#include "core/error.hpp"
#include "core/text.hpp"
#include "platform/fs_guarded.hpp"
#include "vault/collections.hpp"
#include "vault/front_matter.hpp"
#include "watcher/space_write.hpp"
#include "wiki/doc_names.hpp"
#include "wiki/doc_text.hpp"
#include "wiki/doc_write.hpp"

namespace halvo::wiki {
namespace fs = std::filesystem;

std::string doc_collection_of(const db::Pool& pool, const Uuid& space_id,
                              const std::string& collection_folder, const std::string& record_id) {
    auto collection = vault::collection_by_rel_path(pool, space_id, collection_folder);
    if (!collection) throw Error("record " + record_id + " is not in this collection");
    auto rows = pool.query(
        "select rel_path, collection_id from pages where project_id = $1 and "
        "doc_id = $2",
        {space_id, record_id});
    if (rows.empty()) return collection_folder + "/records/" + record_id + ".md";
    auto owner = rows[0].opt_uuid("collection_id");
    if (!owner || *owner != collection->id)
        throw Error("record " + record_id + " is no longer in this collection (moved or promoted)");
    return rows[0].text("rel_path");
}

std::string render_member_file(const std::string& record_id, const nlohmann::json& values,
                               const std::string& body, const std::optional<std::string>& title,
                               const std::optional<std::string>& icon,
                               const std::optional<std::string>& icon_color, bool archived,
                               std::string_view current_text) {
    const auto fm = vault::parse_front_matter(current_text).value_or(Frontmatter{});
    const std::string now = now_rfc3339();
    DocParts parts;
    parts.id = record_id;
    parts.type = fm.type.value_or("doc");
    parts.title = title.value_or("");
    parts.aliases = fm.aliases;
    parts.archived = archived;
    parts.icon = icon;
    parts.icon_color = icon_color;
    parts.created = fm.created.value_or(now);
    parts.updated = now;
    parts.props = read_doc_props(current_text).first;
    parts.prop_data = values.is_object() ? values : nlohmann::json::object();
    parts.body = body;
    return render_doc(parts);
}

void write_record_file(const DocServices& svc, const db::Pool& pool, const Uuid& space_id,
                       const std::string& collection_folder, const std::string& record_id,
                       const nlohmann::json& values, const std::optional<std::string>& title,
                       const std::optional<std::string>& body) {
    const auto ctx = load_space_context(pool, space_id);
    const auto person = require_local_identity(pool);
    const std::string current = doc_collection_of(pool, space_id, collection_folder, record_id);
    const auto bytes = read_space_file(ctx, current);
    const std::string text = bytes && text::is_valid_utf8(*bytes) ? *bytes : std::string();
    const auto fm = vault::parse_front_matter(text).value_or(Frontmatter{});
    const std::string new_body = body ? *body : vault::split_front_matter(text).body;
    const std::optional<std::string> new_title = title ? title : fm.title;
    const std::string rendered =
        render_member_file(record_id, values, new_body, new_title, fm.icon, fm.icon_color,
                           fm.archived.value_or(false), text);

    std::string target = current;
    const std::string safe = new_title ? safe_folder_name(*new_title) : std::string();
    if (new_title && (!fm.title || *fm.title != *new_title) && !safe.empty()) {
        const std::string records = collection_folder + "/records";
        auto taken = [&](const std::string& c) { return exists_no_follow(ctx.folder / c); };
        auto is_self = [&](const std::string& c) { return c == current; };
        bool moved = false;
        for (int attempt = 0; !moved; ++attempt) {
            target = free_doc_path(records, safe + ".md", taken, is_self);
            if (target == current) break;
            auto held = platform::lock_path_for_write(ctx.folder / current);
            if (read_space_file(ctx, current) != bytes) throw Error(kDocChangedOnDisk);
            platform::GuardedWrite opt;
            opt.create_only = true;
            if (watcher::write_space_file(ctx.folder, ctx.folder / target, rendered, opt) ==
                platform::GuardedWriteResult::Written) {
                std::error_code ec;
                fs::remove(ctx.folder / current, ec);  // a failure leaves the old file in place
                moved = true;
            } else if (attempt + 1 >= kFreeNameAttempts) {
                throw Error("no free file name for " + safe + ".md in " + records);
            }
        }
        // The index takes the Space's repository lock: the path's lock is released first.
        if (moved) return carry_rename(svc, pool, ctx, person, current, target);
    }
    // In place: the file is replaced only while it still holds what was read (or created when
    // there was none).
    platform::GuardedWrite opt;
    if (bytes)
        opt.expect = *bytes;
    else
        opt.create_only = true;
    if (watcher::write_space_file(ctx.folder, ctx.folder / current, rendered, opt) !=
        platform::GuardedWriteResult::Written)
        throw Error(kDocChangedOnDisk);
    (void)index_written(svc, pool, ctx, person, current);
}

}  // namespace halvo::wiki
