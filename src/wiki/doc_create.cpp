// Creating and renaming documents: a free name from the title (created, never replaced, with a
// bounded number of random suffixes), the new page's text, its index step and its read-back; the
// rename through the guarded write.
#include "core/error.hpp"
#include "core/ids.hpp"
#include "core/text.hpp"
#include "vault/front_matter.hpp"
#include "vault/space_path.hpp"
#include "watcher/space_write.hpp"
#include "wiki/doc_names.hpp"
#include "wiki/doc_ops.hpp"
#include "wiki/doc_text.hpp"
#include "wiki/doc_write.hpp"

namespace halvo::wiki {

DocRecord create_doc_in_space(const DocServices& svc, const db::Pool& pool, const Uuid& space_id,
                              std::string_view folder_raw, const std::string& title,
                              const std::string& type, const std::string& body,
                              const nlohmann::json& prop_data) {
    const std::string folder = vault::normalize_rel_path(folder_raw);
    const auto ctx = load_space_context(pool, space_id);
    const auto person = require_local_identity(pool);
    const std::string doc_type = is_valid_type_slug(type) ? type : "doc";
    const std::string name = safe_folder_name(title) + ".md";

    DocParts parts;
    parts.id = Ulid::generate().str();
    parts.type = doc_type;
    parts.title = title;
    parts.created = parts.updated = now_rfc3339();
    parts.prop_data = prop_data;
    parts.body = body;
    const std::string text = render_doc(parts);

    auto taken = [&](const std::string& c) { return exists_no_follow(ctx.folder / c); };
    std::string rel;
    for (int attempt = 0;; ++attempt) {
        rel = free_doc_path(folder, name, taken);
        platform::GuardedWrite opt;
        opt.create_only = true;
        if (watcher::write_space_file(ctx.folder, ctx.folder / rel, text, opt) ==
            platform::GuardedWriteResult::Written)
            break;
        // Another creation took the name between the test and the write: draw another.
        if (attempt + 1 >= kFreeNameAttempts)
            throw Error("no free file name for " + name + " in " + text::debug_quoted(folder));
    }
    (void)index_written(svc, pool, ctx, person, rel);

    DocRecord record;
    record.doc_id = parts.id;
    record.rel_path = rel;
    record.type = doc_type;
    record.title = title;
    record.body = body;
    record.prop_data = prop_data;
    record.save_base = doc_fingerprint(read_space_text(ctx, rel));
    return record;
}

DocRecord rename_doc(const DocServices& svc, const db::Pool& pool, const Uuid& space_id,
                     std::string_view raw_path, const std::string& new_title) {
    const std::string rel = non_root_path(raw_path);
    const auto ctx = load_space_context(pool, space_id);
    const std::string text = read_space_text(ctx, rel);
    const std::string body = vault::split_front_matter(text).body;
    // The base of the text read: an edit saved between this read and the write fails the rename
    // with the changed-on-disk marker instead of being lost.
    return guarded_doc_write(svc, pool, space_id, rel, new_title, body, std::nullopt, std::nullopt,
                             WriteGuard{WriteGuard::Kind::Base, doc_fingerprint(text)});
}

}  // namespace halvo::wiki
