// The chat block vocabulary (chat-blocks.json, embedded), parsed on first use, and its text form.
#include "chat_blocks/chat_blocks.hpp"

#include <nlohmann/json.hpp>
#include <stdexcept>

namespace halvo::chat_blocks {
namespace {

// chat-blocks.json
constexpr const char* kChatBlocks = R"({
  "version": 1,
  "comment": "The closed vocabulary of visual blocks in chat replies; the front end renders exactly these.",
  "fence": "kaddis-ui",
  "blocks": {
    "Card": {"description": "Container that groups related blocks under an optional title",
             "props": {"title": {"type": "string", "optional": true}}, "children": true},
    "Row": {"description": "Lays children side by side. Use for 2 to 4 Metric blocks",
            "props": {}, "children": true},
    "Metric": {"description": "One headline number with an optional change versus the previous period",
               "props": {"label": {"type": "string"}, "value": {"type": "string"},
                         "delta": {"type": "string", "optional": true},
                         "trend": {"enum": ["up", "down", "flat"], "optional": true}}},
    "Table": {"description": "Small table. Every row has one string per column",
              "props": {"columns": {"type": "Array<string>"},
                        "rows": {"type": "Array<Array<string>>"}}},
    "Chart": {"description": "Chart. Each series has one number per label",
              "props": {"kind": {"enum": ["bar", "line", "pie"]},
                        "title": {"type": "string", "optional": true},
                        "labels": {"type": "Array<string>"},
                        "series": {"type": "Array<{ name: string, values: Array<number> }>"}}},
    "Callout": {"description": "Highlighted note",
                "props": {"variant": {"enum": ["info", "success", "warning", "danger"]},
                          "title": {"type": "string", "optional": true},
                          "body": {"type": "string"}}},
    "CollectionView": {"description": "Live view of a project collection, by path. Prefer it over Table for data that lives in a collection. `filters` uses a collection view's filter syntax",
                       "props": {"collection": {"type": "string"},
                                 "view": {"enum": ["table", "kanban", "gallery"]},
                                 "filters": {"type": "object", "optional": true}}},
    "DocPreview": {"description": "A project doc shown rendered, by path or title. Use it instead of pasting the doc's text",
                   "props": {"doc": {"type": "string"},
                             "title": {"type": "string", "optional": true}}},
    "Actions": {"description": "Row of ActionButton blocks, placed last", "props": {},
                "children": true},
    "ActionButton": {"description": "Button. Clicking it sends `prompt` as the user's next message",
                     "props": {"label": {"type": "string"}, "prompt": {"type": "string"}}}
  }
})";

}  // namespace

const nlohmann::json& chat_block_vocabulary() {
    // A function-local static: parsed once, by the first caller, while later ones wait.
    static const nlohmann::json doc = [] {
        try {
            return nlohmann::json::parse(kChatBlocks);
        } catch (const nlohmann::json::exception&) {
            throw std::logic_error("valid chat-blocks.json");
        }
    }();
    return doc;
}

std::string chat_block_prop_text(std::string_view name, const nlohmann::json& spec) {
    std::string out(name);
    const bool optional = spec.is_object() && spec.contains("optional") &&
                          spec["optional"].is_boolean() && spec["optional"].get<bool>();
    if (optional) out += "?";
    out += ": ";
    if (spec.is_object() && spec.contains("enum") && spec["enum"].is_array()) {
        bool first = true;
        for (const auto& v : spec["enum"]) {
            if (!v.is_string()) continue;
            if (!first) out += " | ";
            out += "\"" + v.get<std::string>() + "\"";
            first = false;
        }
    } else if (spec.is_object() && spec.contains("type") && spec["type"].is_string()) {
        out += spec["type"].get<std::string>();
    } else {
        out += "string";
    }
    return out;
}

std::string chat_block_lines() {
    std::string out;
    const auto& blocks = chat_block_vocabulary()["blocks"];
    for (const auto& [kind, def] : blocks.items()) {
        out += "- " + kind + ": { ";
        if (def.contains("props") && def["props"].is_object()) {
            bool first = true;
            for (const auto& [name, spec] : def["props"].items()) {
                if (!first) out += ", ";
                out += chat_block_prop_text(name, spec);
                first = false;
            }
        }
        out += " } - ";
        if (def.contains("description") && def["description"].is_string())
            out += def["description"].get<std::string>();
        if (def.contains("children") && def["children"].is_boolean() && def["children"].get<bool>())
            out += " [accepts children]";
        out += "\n";
    }
    return out;
}

}  // namespace halvo::chat_blocks
