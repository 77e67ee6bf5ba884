// The prose-block check: "```halvo" blocks of a document read as YAML and checked against the
// closed block vocabulary (the registry, parsed once per process from its embedded text).
#include <map>
#include <mutex>

#include "core/text.hpp"
#include "core/yaml.hpp"
#include "vault/front_matter.hpp"

namespace halvo::vault {
namespace {

// blocks-registry.json
constexpr const char* kRegistry = R"({
  "version": 1,
  "comment": "The closed vocabulary of prose blocks: one JSON Schema per block type.",
  "blocks": {
    "callout": {"schema": {
      "$schema": "http://json-schema.org/draft-07/schema#", "type": "object",
      "required": ["type", "variant", "body"],
      "properties": {
        "type": {"const": "callout"},
        "variant": {"enum": ["info", "warn", "success", "neutral"]},
        "title": {"type": "string"}, "body": {"type": "string"}},
      "additionalProperties": false}},
    "toggle": {"schema": {
      "$schema": "http://json-schema.org/draft-07/schema#", "type": "object",
      "required": ["type", "summary"],
      "properties": {
        "type": {"const": "toggle"}, "summary": {"type": "string"},
        "open": {"type": "boolean"}, "body": {"type": "string"}},
      "additionalProperties": false}},
    "embed": {"schema": {
      "$schema": "http://json-schema.org/draft-07/schema#", "type": "object",
      "required": ["type", "collection"],
      "properties": {
        "type": {"const": "embed"}, "collection": {"type": "string"},
        "view": {"type": "string"},
        "view_type": {"enum": ["table", "kanban", "gallery"]}},
      "additionalProperties": false}}
  }
})";

const std::map<std::string, nlohmann::json>& registry() {
    static const std::map<std::string, nlohmann::json> table = [] {
        std::map<std::string, nlohmann::json> t;
        const auto doc = nlohmann::json::parse(kRegistry);
        for (auto it = doc["blocks"].begin(); it != doc["blocks"].end(); ++it)
            if (it->contains("schema")) t[it.key()] = (*it)["schema"];
        return t;
    }();
    return table;
}

bool has_kind(const nlohmann::json& v, const std::string& type) {
    if (type == "string") return v.is_string();
    if (type == "number") return v.is_number();
    if (type == "boolean") return v.is_boolean();
    if (type == "object") return v.is_object();
    if (type == "array") return v.is_array();
    return true;  // other type names are not tested
}

}  // namespace

std::vector<std::string> validate_block(const nlohmann::json& block) {
    if (!block.is_object()) return {"block is not an object"};
    auto type = block.find("type");
    if (type == block.end() || !type->is_string()) return {"block without `type`"};
    const auto& reg = registry();
    auto entry = reg.find(type->get<std::string>());
    if (entry == reg.end()) return {"unknown block type: " + type->get<std::string>()};
    const nlohmann::json& schema = entry->second;
    std::vector<std::string> out;
    if (auto req = schema.find("required"); req != schema.end() && req->is_array())
        for (const auto& key : *req)
            if (key.is_string() && !block.contains(key.get<std::string>()))
                out.push_back("missing required field: " + key.get<std::string>());
    const nlohmann::json* props = nullptr;
    if (auto p = schema.find("properties"); p != schema.end() && p->is_object()) props = &*p;
    if (auto ap = schema.find("additionalProperties");
        props && ap != schema.end() && ap->is_boolean() && !ap->get<bool>())
        for (auto it = block.begin(); it != block.end(); ++it)
            if (!props->contains(it.key())) out.push_back("field not allowed: " + it.key());
    if (!props) return out;
    for (auto it = block.begin(); it != block.end(); ++it) {
        auto q = props->find(it.key());
        if (q == props->end()) continue;
        const auto& v = it.value();
        if (auto c = q->find("const"); c != q->end() && !json_equal_strict(v, *c))
            out.push_back(it.key() + ": value must be " + c->dump());
        if (auto e = q->find("enum"); e != q->end() && e->is_array()) {
            bool found = false;
            for (const auto& item : *e) found = found || json_equal_strict(v, item);
            if (!found) out.push_back(it.key() + ": value not in enum");
        }
        if (auto t = q->find("type");
            t != q->end() && t->is_string() && !has_kind(v, t->get<std::string>()))
            out.push_back(it.key() + ": expected type " + t->get<std::string>());
    }
    return out;
}

BlockCheck validate_page_blocks(std::string_view text) {
    BlockCheck check;
    std::optional<std::string> block;
    int number = 0;
    auto finish = [&](const std::string& content) {
        std::vector<std::string> messages;
        try {
            nlohmann::json v;
            yaml::read_value(content, v);
            messages = validate_block(v);
        } catch (const std::exception& e) {
            messages = {std::string("invalid YAML: ") + e.what()};
        }
        for (auto& m : messages) {
            remove_nul(m);
            check.validation_errors.push_back({{"block", number}, {"message", m}});
        }
        ++number;
    };
    std::size_t start = 0;
    while (start < text.size()) {
        auto nl = text.find('\n', start);
        auto line = text.substr(start, nl == std::string_view::npos ? nl : nl - start);
        start = nl == std::string_view::npos ? text.size() : nl + 1;
        if (!line.empty() && line.back() == '\r' && nl != std::string_view::npos)
            line.remove_suffix(1);
        const auto stripped = text::trim_end(line);
        if (!block) {
            if (stripped == "```halvo") block.emplace();
        } else if (stripped == "```") {
            finish(*block);
            block.reset();
        } else {
            *block += line;
            *block += '\n';
        }
    }
    check.valid = check.validation_errors.empty();
    return check;
}

}  // namespace halvo::vault
