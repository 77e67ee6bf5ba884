// Document types: type files in ".halvo/types" read leniently, listed by name, written through the
// guarded write; type changes of a page and a page saved as a type.
#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "core/error.hpp"
#include "core/ids.hpp"
#include "core/text.hpp"
#include "platform/fs_guarded.hpp"
#include "vault/front_matter.hpp"
#include "watcher/space_write.hpp"
#include "wiki/doc_names.hpp"
#include "wiki/doc_ops.hpp"
#include "wiki/doc_text.hpp"
#include "wiki/doc_write.hpp"

namespace halvo::wiki {
namespace fs = std::filesystem;

namespace {

constexpr const char* kTypesFolder = ".halvo/types";

std::string type_rel_path(const std::string& slug) {
    return std::string(kTypesFolder) + "/" + slug + ".md";
}

}  // namespace

std::optional<DocType> read_doc_type(const fs::path& space_folder, const std::string& slug) {
    if (!is_valid_type_slug(slug)) return std::nullopt;
    SpaceContext ctx;
    ctx.folder = space_folder;
    std::string text;
    try {
        text = read_space_text(ctx, type_rel_path(slug));
    } catch (const Error&) {
        return std::nullopt;
    }
    const auto fm = vault::parse_front_matter(text).value_or(Frontmatter{});
    DocType t;
    t.slug = slug;
    t.name = fm.title.value_or(slug);
    t.icon = fm.icon;
    t.icon_color = fm.icon_color;
    t.props = read_doc_props(text).first;
    t.template_text = vault::split_front_matter(text).body;
    return t;
}

std::vector<DocType> list_types(const db::Pool& pool, const Uuid& space_id) {
    const auto ctx = load_space_context(pool, space_id);
    std::vector<DocType> out;
    std::error_code ec;
    for (auto it = fs::directory_iterator(ctx.folder / kTypesFolder, ec);
         !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = text::utf8_lossy(it->path().filename().string());
        if (name.size() < 3 || !name.ends_with(".md")) continue;
        if (auto t = read_doc_type(ctx.folder, name.substr(0, name.size() - 3)))
            out.push_back(std::move(*t));
    }
    std::stable_sort(out.begin(), out.end(), [](const DocType& a, const DocType& b) {
        return text::to_lower(a.name) < text::to_lower(b.name);
    });
    return out;
}

DocType write_doc_type(const DocServices& svc, const db::Pool& pool, const Uuid& space_id,
                       const std::string& slug, const std::string& name,
                       const std::optional<std::string>& icon,
                       const std::optional<std::string>& icon_color, const nlohmann::json& props,
                       const std::string& template_text) {
    if (!is_valid_type_slug(slug)) throw Error("invalid type slug: " + slug);
    if (slug == "doc") throw Error("'" + slug + "' is the built-in default type");
    const auto ctx = load_space_context(pool, space_id);
    const auto person = require_local_identity(pool);
    const std::string rel = type_rel_path(slug);

    const auto current = read_space_file(ctx, rel);
    Frontmatter old;
    if (current && text::is_valid_utf8(*current))
        old = vault::parse_front_matter(*current).value_or(Frontmatter{});
    DocParts parts;
    const std::string now = now_rfc3339();
    parts.id = old.id.value_or(Ulid::generate().str());
    parts.type = "doc";
    parts.title = name;
    parts.icon = icon;
    parts.icon_color = icon_color;
    parts.created = old.created.value_or(now);
    parts.updated = now;
    parts.props = props;
    parts.body = template_text;
    const std::string text = render_doc(parts);

    // Replaces only the file that was read (a type written meanwhile fails the write instead of
    // being lost); a new type file is created, never put over one that appeared.
    platform::GuardedWrite opt;
    if (current)
        opt.expect = *current;
    else
        opt.create_only = true;
    if (watcher::write_space_file(ctx.folder, ctx.folder / rel, text, opt) !=
        platform::GuardedWriteResult::Written)
        throw Error(kDocChangedOnDisk);
    (void)index_written(svc, pool, ctx, person, rel);
    return DocType{slug, name, icon, icon_color, props, template_text};
}

DocRecord change_doc_type(const DocServices& svc, const db::Pool& pool, const Uuid& space_id,
                          std::string_view raw_path, const std::string& type_slug) {
    const std::string rel = non_root_path(raw_path);
    const auto ctx = load_space_context(pool, space_id);
    const auto person = require_local_identity(pool);
    const std::string disk = read_space_text(ctx, rel);
    const Frontmatter fm = parse_front_matter_strict(disk).value_or(Frontmatter{});
    auto [props, prop_data] = read_doc_props(disk);
    std::string body = vault::split_front_matter(disk).body;

    const std::string type =
        type_slug == "doc" || !is_valid_type_slug(type_slug) ? "doc" : type_slug;
    if (type != "doc" && text::is_blank(body))
        if (auto t = read_doc_type(ctx.folder, type); t && !text::is_blank(t->template_text))
            body = t->template_text;

    DocParts parts;
    const std::string now = now_rfc3339();
    parts.id = fm.id.value_or(Ulid::generate().str());
    parts.type = type;
    parts.title = fm.title.value_or("");
    parts.aliases = fm.aliases;
    parts.archived = fm.archived.value_or(false);
    parts.icon = fm.icon;
    parts.icon_color = fm.icon_color;
    parts.created = fm.created.value_or(now);
    parts.updated = now;
    parts.props = props;
    parts.prop_data = prop_data;
    parts.body = body;
    const std::string text = render_doc(parts);
    replace_space_text(ctx, rel, text, disk);
    (void)index_written(svc, pool, ctx, person, rel);

    DocRecord r;
    r.doc_id = parts.id;
    r.rel_path = rel;
    r.type = type;
    r.title = parts.title;
    r.body = body;
    r.archived = parts.archived;
    r.icon = parts.icon;
    r.icon_color = parts.icon_color;
    r.props = std::move(props);
    r.prop_data = std::move(prop_data);
    r.save_base = doc_fingerprint(text);
    return r;
}

DocType save_doc_as_type(const DocServices& svc, const db::Pool& pool, const Uuid& space_id,
                         std::string_view raw_path, const std::string& slug,
                         const std::string& name, const std::optional<std::string>& icon,
                         const std::optional<std::string>& icon_color) {
    const std::string rel = non_root_path(raw_path);
    const auto ctx = load_space_context(pool, space_id);
    const std::string text = read_space_text(ctx, rel);
    return write_doc_type(svc, pool, space_id, slug, name, icon, icon_color,
                          read_doc_props(text).first, vault::split_front_matter(text).body);
}

DocRecord rewrite_doc_header(const DocServices& svc, const db::Pool& pool, const Uuid& space_id,
                             std::string_view raw_path, const HeaderChange& change) {
    const std::string rel = non_root_path(raw_path);
    const auto ctx = load_space_context(pool, space_id);
    const auto person = require_local_identity(pool);
    const std::string disk = read_space_text(ctx, rel);
    const std::string body = vault::split_front_matter(disk).body;
    const Frontmatter fm = parse_front_matter_strict(disk).value_or(Frontmatter{});
    auto [props, prop_data] = read_doc_props(disk);
    const std::string now = now_rfc3339();

    DocParts parts;
    parts.id = fm.id.value_or(Ulid::generate().str());
    parts.type = fm.type.value_or("doc");
    parts.title = fm.title.value_or("");
    parts.aliases = fm.aliases;
    parts.archived = change.archive ? change.archived : fm.archived.value_or(false);
    parts.icon = change.appearance ? change.icon : fm.icon;
    parts.icon_color = change.appearance ? change.icon_color : fm.icon_color;
    parts.created = fm.created.value_or(now);
    parts.updated = now;
    parts.props = props;
    parts.prop_data = prop_data;
    parts.body = body;
    const std::string text = render_doc(parts);
    // The file is replaced only while it still holds the text read: an edit saved meanwhile fails
    // the change with the changed-on-disk marker instead of being lost.
    replace_space_text(ctx, rel, text, disk);
    (void)index_written(svc, pool, ctx, person, rel);

    DocRecord r;
    r.doc_id = parts.id;
    r.rel_path = rel;
    r.type = parts.type;
    r.title = parts.title;
    r.body = body;
    r.archived = parts.archived;
    r.icon = parts.icon;
    r.icon_color = parts.icon_color;
    r.props = std::move(props);
    r.prop_data = std::move(prop_data);
    r.save_base = doc_fingerprint(text);
    return r;
}

}  // namespace halvo::wiki
