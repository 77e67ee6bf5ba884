// Collection and view rows, the field-list check and the field-type vocabulary (parsed once, its
// patterns compiled once with RE2).
#include "vault/collections.hpp"

#include <re2/re2.h>

#include <map>
#include <memory>

#include "core/error.hpp"
#include "core/text.hpp"
#include "core/yaml.hpp"
#include "vault/front_matter.hpp"

namespace halvo::vault {
namespace {

// field-types.json, as the front end reads it too.
constexpr const char* kFieldTypes = R"({
  "version": 1,
  "comment": "The closed vocabulary of collection field types: the single source for the back end and the front end, read alike by both; patterns use syntax both regular-expression dialects share.",
  "fieldTypes": {
    "string": {"json": "string"},
    "longtext": {"json": "string"},
    "number": {"json": "number"},
    "boolean": {"json": "boolean"},
    "checkbox": {"json": "boolean"},
    "date": {"json": "string", "pattern": "^\\d{4}-\\d{2}-\\d{2}$"},
    "datetime": {"json": "string", "pattern": "^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}(:\\d{2})?(Z|[+-]\\d{2}:\\d{2})?$"},
    "email": {"json": "string", "pattern": "^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"},
    "url": {"json": "string", "pattern": "^https?://[^\\s]+$"},
    "select": {"json": "string", "fromOptions": true},
    "multiselect": {"json": "array", "itemsFromOptions": true}
  }
})";

struct FieldTypeSpec {
    std::string json;
    std::shared_ptr<RE2> pattern;
    bool from_options = false;
    bool items_from_options = false;
};

// The file's \s means Unicode white space (as the front end's engine reads it); RE2's \s is
// ASCII only, so it is spelled out.
std::string unicode_spaces(const std::string& pattern) {
    return text::replace_all(pattern, "\\s",
                             "\\t\\n\\x{0B}\\f\\r \\x{85}\\x{A0}\\x{1680}\\x{2000}-\\x{200A}"
                             "\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}");
}

const std::map<std::string, FieldTypeSpec>& field_types() {
    static const std::map<std::string, FieldTypeSpec> table = [] {
        std::map<std::string, FieldTypeSpec> t;
        const auto doc = nlohmann::json::parse(kFieldTypes);
        for (auto it = doc["fieldTypes"].begin(); it != doc["fieldTypes"].end(); ++it) {
            FieldTypeSpec s;
            const auto& e = it.value();
            s.json = e.value("json", std::string("string"));
            if (auto p = e.find("pattern"); p != e.end() && p->is_string()) {
                // The \s spelled out only inside classes, where the file uses it.
                s.pattern = std::make_shared<RE2>(unicode_spaces(p->get<std::string>()));
                if (!s.pattern->ok()) throw Error("valid regex in field-types.json");
            }
            s.from_options = e.value("fromOptions", false);
            s.items_from_options = e.value("itemsFromOptions", false);
            t.emplace(it.key(), std::move(s));
        }
        return t;
    }();
    return table;
}

std::vector<std::string> option_values(const nlohmann::json& field) {
    std::vector<std::string> out;
    auto it = field.find("options");
    if (it == field.end() || !it->is_array()) return out;
    for (const auto& o : *it)
        if (o.is_object())
            if (auto v = o.find("value"); v != o.end() && v->is_string())
                out.push_back(v->get<std::string>());
    return out;
}

bool has_kind(const nlohmann::json& v, const std::string& kind) {
    if (kind == "string") return v.is_string();
    if (kind == "number") return v.is_number();
    if (kind == "boolean") return v.is_boolean();
    if (kind == "array") return v.is_array();
    return true;
}

const char* kReserved[] = {"id",      "type",    "icon",    "title",    "props",
                           "aliases", "created", "updated", "archived", "icon_color"};

}  // namespace

bool is_field_type(std::string_view type) {
    return field_types().count(std::string(type)) > 0;
}

bool field_type_needs_options(std::string_view type) {
    auto it = field_types().find(std::string(type));
    return it != field_types().end() && (it->second.from_options || it->second.items_from_options);
}

nlohmann::json read_yaml_document(std::string_view text) {
    std::string storage;
    text = without_nul(text, storage);
    try {
        nlohmann::json v;
        yaml::read_value(text, v);
        // An empty or comments-only file is no document.
        if (v.is_null()) return nlohmann::json::object();
        remove_nul(v);
        return v;
    } catch (const std::exception&) {
        return nlohmann::json::object();
    }
}

std::vector<std::string> check_collection_schema(const nlohmann::json& doc) {
    std::vector<std::string> out;
    if (!doc.is_object()) return out;
    auto fields = doc.find("fields");
    if (fields == doc.end() || !fields->is_array()) return out;
    for (const auto& f : *fields) {
        std::string name = "?";
        std::string type;
        if (f.is_object()) {
            if (auto n = f.find("name"); n != f.end() && n->is_string())
                name = n->get<std::string>();
            if (auto t = f.find("type"); t != f.end() && t->is_string())
                type = t->get<std::string>();
        }
        for (const char* r : kReserved)
            if (name == r) out.push_back(name + ": reserved name (cannot be a field)");
        if (!is_field_type(type)) {
            out.push_back(name + ": unknown type: " + type);
            continue;
        }
        if (field_type_needs_options(type) && (!f.is_object() || option_values(f).empty()))
            out.push_back(name + ": " + type + " requires options");
    }
    return out;
}

std::vector<std::string> validate_record(const nlohmann::json& schema, const nlohmann::json& data) {
    if (!data.is_object()) return {"record is not an object"};
    std::vector<std::string> out;
    if (!schema.is_object()) return out;
    auto fields = schema.find("fields");
    if (fields == schema.end() || !fields->is_array()) return out;
    for (const auto& f : *fields) {
        if (!f.is_object()) continue;
        auto n = f.find("name");
        if (n == f.end() || !n->is_string()) continue;
        const std::string name = n->get<std::string>();
        std::string type = "string";
        if (auto t = f.find("type"); t != f.end() && t->is_string()) type = t->get<std::string>();
        auto v = data.find(name);
        if (v == data.end() || v->is_null() ||
            (v->is_string() && v->get_ref<const std::string&>().empty()) ||
            (v->is_array() && v->empty()))
            continue;
        auto spec = field_types().find(type);
        if (spec == field_types().end()) {
            out.push_back(name + ": unknown field type: " + type);
            continue;
        }
        const auto options = option_values(f);
        if (!has_kind(*v, spec->second.json)) {
            out.push_back(name + ": expected type " + spec->second.json);
            continue;
        }
        if (v->is_string()) {
            const auto& s = v->get_ref<const std::string&>();
            if (spec->second.pattern && !RE2::PartialMatch(s, *spec->second.pattern))
                out.push_back(name + ": invalid format");
            if (spec->second.from_options &&
                std::find(options.begin(), options.end(), s) == options.end())
                out.push_back(name + ": value not in options");
        }
        if (v->is_array() && spec->second.items_from_options)
            for (const auto& item : *v)
                if (!item.is_string() || std::find(options.begin(), options.end(),
                                                   item.get<std::string>()) == options.end()) {
                    out.push_back(name + ": item not in options");
                    break;
                }
    }
    return out;
}

std::optional<CollectionRef> collection_by_rel_path(const db::Pool& pool, const Uuid& project_id,
                                                    const std::string& rel_path) {
    auto row =
        pool.query_opt("select id, schema from collections where project_id = $1 and rel_path = $2",
                       {project_id, rel_path});
    if (!row) return std::nullopt;
    return CollectionRef{row->uuid("id"), nlohmann::json::parse(row->json("schema"))};
}

void upsert_collection_row(const db::Pool& pool, const Uuid& project_id,
                           const std::string& rel_path, std::string_view text) {
    const auto doc = read_yaml_document(text);
    std::string name = rel_path;
    std::optional<std::string> owner;
    bool archived = false;
    if (doc.is_object()) {
        if (auto n = doc.find("name"); n != doc.end() && n->is_string())
            name = n->get<std::string>();
        if (auto o = doc.find("owner_doc"); o != doc.end() && o->is_string())
            owner = o->get<std::string>();
        if (auto a = doc.find("archived"); a != doc.end() && a->is_boolean())
            archived = a->get<bool>();
    }
    const auto errors = check_collection_schema(doc);
    pool.execute(
        "insert into collections (project_id, rel_path, name, schema, valid, validation_errors, "
        "owner_doc, archived) values ($1, $2, $3, $4, $5, $6, $7, $8) on conflict (project_id, "
        "rel_path_key) do update set rel_path = excluded.rel_path, name = excluded.name, schema = "
        "excluded.schema, valid = excluded.valid, validation_errors = excluded.validation_errors, "
        "owner_doc = excluded.owner_doc, archived = excluded.archived, updated_at = now()",
        {project_id, rel_path, name, db::Json{json_text(doc)}, errors.empty(),
         db::Json{json_text(nlohmann::json(errors))}, owner, archived});
}

void upsert_view_row(const db::Pool& pool, const Uuid& project_id,
                     const std::string& collection_rel_path, const std::string& rel_path,
                     std::string_view text) {
    std::string storage;
    text = without_nul(text, storage);
    auto collection = collection_by_rel_path(pool, project_id, collection_rel_path);
    if (!collection) return;
    const auto doc = read_yaml_document(text);
    std::string type = "table", name = rel_path;
    if (doc.is_object()) {
        if (auto t = doc.find("type"); t != doc.end() && t->is_string())
            type = t->get<std::string>();
        if (auto n = doc.find("name"); n != doc.end() && n->is_string())
            name = n->get<std::string>();
    }
    pool.execute(
        "insert into views (collection_id, rel_path, name, type, config) values ($1, $2, $3, $4, "
        "$5) on conflict (collection_id, rel_path_key) do update set rel_path = "
        "excluded.rel_path, name = excluded.name, type = excluded.type, config = excluded.config",
        {collection->id, rel_path, name, type, db::Json{json_text(doc)}});
}

}  // namespace halvo::vault
