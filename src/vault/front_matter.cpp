// Front matter: the split, the record read straight from the YAML node tree (so the format's
// rules on nulls, lists and booleans hold exactly), the value tree and the appearance fields.
#include "vault/front_matter.hpp"

#include <cmath>

#include "core/text.hpp"
#include "core/yaml.hpp"

namespace halvo::vault {
namespace {

using yaml::Node;

// Lines as the splitter and the block scanner cut them: "\n" or "\r\n" ends a line; the text
// after the last "\n" is a line when not empty.
template <class F>
void for_each_line(std::string_view text, F&& f) {
    std::size_t start = 0;
    while (start < text.size()) {
        auto nl = text.find('\n', start);
        if (nl == std::string_view::npos) {
            f(text.substr(start));
            return;
        }
        auto line = text.substr(start, nl - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!f(line)) return;
        start = nl + 1;
    }
}

}  // namespace

SplitDocument split_front_matter(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    SplitDocument out;
    std::vector<std::string_view> lines;
    for_each_line(text, [&](std::string_view l) {
        lines.push_back(l);
        return true;
    });
    std::size_t close = 0;
    if (!lines.empty() && lines[0] == "---")
        for (std::size_t i = 1; i < lines.size(); ++i)
            if (lines[i] == "---") {
                close = i;
                break;
            }
    if (close == 0) {
        out.body = std::string(text);
        return out;
    }
    std::string front;
    for (std::size_t i = 1; i < close; ++i) {
        front += lines[i];
        front += '\n';
    }
    out.front = std::move(front);
    std::string body;
    for (std::size_t i = close + 1; i < lines.size(); ++i) {
        if (i > close + 1) body += '\n';
        body += lines[i];
    }
    const auto first = body.find_first_not_of('\n');
    body.erase(0, first == std::string::npos ? body.size() : first);
    out.body = std::move(body);
    return out;
}

std::string front_matter_body(std::string_view text) {
    return split_front_matter(text).body;
}

std::string json_text(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void remove_nul(std::string& s) {
    if (s.find('\0') != std::string::npos) std::erase(s, '\0');
}

std::string_view without_nul(std::string_view text, std::string& storage) {
    if (text.find('\0') == std::string_view::npos) return text;
    storage.assign(text);
    std::erase(storage, '\0');
    return storage;
}

void remove_nul(nlohmann::json& v) {
    if (v.is_number_float()) {
        // A value that is not finite (.inf, .nan) is null in the value tree.
        if (!std::isfinite(v.get<double>())) v = nullptr;
    } else if (v.is_string()) {
        remove_nul(v.get_ref<std::string&>());
    } else if (v.is_array()) {
        for (auto& item : v) remove_nul(item);
    } else if (v.is_object()) {
        bool dirty = false;
        for (auto it = v.begin(); it != v.end(); ++it) {
            remove_nul(it.value());
            if (it.key().find('\0') != std::string::npos) dirty = true;
        }
        if (dirty) {
            nlohmann::json clean = nlohmann::json::object();
            for (auto it = v.begin(); it != v.end(); ++it) {
                std::string key = it.key();
                remove_nul(key);
                clean[key] = it.value();
            }
            v = std::move(clean);
        }
    }
}

namespace {

// The record from the node tree; false when a value has the wrong kind.
bool optional_text(const Node& n, std::optional<std::string>& out) {
    if (n.kind == Node::Kind::Null) return true;
    if (!n.is_scalar()) return false;
    out = n.text;
    remove_nul(*out);
    return true;
}

bool read_record(const Node* root, Frontmatter& fm) {
    if (!root) return true;  // an empty block
    if (root->kind != Node::Kind::Mapping) return false;
    for (const auto& [key, value] : root->map) {
        const Node& n = *value;
        if (key == "id") {
            if (!optional_text(n, fm.id)) return false;
        } else if (key == "type") {
            if (!optional_text(n, fm.type)) return false;
        } else if (key == "title") {
            if (!optional_text(n, fm.title)) return false;
        } else if (key == "icon") {
            if (!optional_text(n, fm.icon)) return false;
        } else if (key == "icon_color") {
            if (!optional_text(n, fm.icon_color)) return false;
        } else if (key == "created") {
            if (!optional_text(n, fm.created)) return false;
        } else if (key == "updated") {
            if (!optional_text(n, fm.updated)) return false;
        } else if (key == "aliases") {
            // Nothing after the colon is no alias; "~", "null" or a lone scalar is unreadable.
            if (n.kind == Node::Kind::Null && n.text.empty()) continue;
            if (n.kind != Node::Kind::Sequence) return false;
            for (const auto& item : n.items) {
                if (!item->is_scalar()) return false;
                fm.aliases.push_back(item->text);
                remove_nul(fm.aliases.back());
            }
        } else if (key == "archived") {
            if (n.kind == Node::Kind::Null) continue;
            if (n.kind != Node::Kind::Bool) return false;
            fm.archived = n.boolean;
        }
    }
    return true;
}

}  // namespace

std::optional<Frontmatter> parse_front_matter(std::string_view text) {
    auto split = split_front_matter(text);
    if (!split.front) return std::nullopt;
    try {
        const auto root = yaml::parse(*split.front);
        Frontmatter fm;
        if (!read_record(root.get(), fm)) return std::nullopt;
        return fm;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<nlohmann::json> front_matter_mapping(std::string_view text) {
    auto split = split_front_matter(text);
    if (!split.front) return std::nullopt;
    try {
        nlohmann::json v;
        yaml::read_value(*split.front, v);
        remove_nul(v);
        return v;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool is_reserved_key(std::string_view k) {
    return k == "id" || k == "type" || k == "title" || k == "icon" || k == "icon_color" ||
           k == "aliases" || k == "archived" || k == "created" || k == "updated" || k == "props";
}

Appearance read_appearance_fields(const nlohmann::json& tree) {
    Appearance a;
    if (!tree.is_object()) return a;
    auto field = [&](const char* key) -> std::optional<std::string> {
        auto it = tree.find(key);
        if (it == tree.end() || !it->is_string()) return std::nullopt;
        auto t = text::trim(it->get_ref<const std::string&>());
        if (t.empty()) return std::nullopt;
        return std::string(t);
    };
    a.title = field("title");
    a.icon = field("icon");
    a.icon_color = field("icon_color");
    for (auto it = tree.begin(); it != tree.end(); ++it)
        if (!is_reserved_key(it.key())) a.property_values[it.key()] = it.value();
    return a;
}

std::pair<nlohmann::json, nlohmann::json> doc_properties(std::string_view text) {
    auto tree = front_matter_mapping(text);
    nlohmann::json props = nlohmann::json::array();
    nlohmann::json properties = nlohmann::json::object();
    if (tree && tree->is_object()) {
        if (auto it = tree->find("props"); it != tree->end()) props = *it;
        properties = read_appearance_fields(*tree).property_values;
    }
    return {std::move(props), std::move(properties)};
}

bool json_equal_strict(const nlohmann::json& a, const nlohmann::json& b) {
    using T = nlohmann::json::value_t;
    auto integral = [](const nlohmann::json& v) {
        return v.type() == T::number_integer || v.type() == T::number_unsigned;
    };
    if (integral(a) && integral(b)) {
        const bool neg_a = a.type() == T::number_integer && a.get<std::int64_t>() < 0;
        const bool neg_b = b.type() == T::number_integer && b.get<std::int64_t>() < 0;
        if (neg_a != neg_b) return false;
        return neg_a ? a.get<std::int64_t>() == b.get<std::int64_t>()
                     : a.get<std::uint64_t>() == b.get<std::uint64_t>();
    }
    if (integral(a) || integral(b)) return false;
    if (a.type() != b.type()) return false;
    if (a.is_array()) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!json_equal_strict(a[i], b[i])) return false;
        return true;
    }
    if (a.is_object()) {
        if (a.size() != b.size()) return false;
        for (auto it = a.begin(); it != a.end(); ++it) {
            auto jt = b.find(it.key());
            if (jt == b.end() || !json_equal_strict(it.value(), *jt)) return false;
        }
        return true;
    }
    return a == b;
}

std::pair<nlohmann::json, std::string> content_without_id(std::string_view text) {
    auto tree = front_matter_mapping(text);
    nlohmann::json front = tree ? std::move(*tree) : nlohmann::json::object();
    if (front.is_object()) front.erase("id");
    return {std::move(front), split_front_matter(text).body};
}

std::optional<std::string> choose_twin_document(const std::optional<std::string>& base,
                                                const std::string& first,
                                                const std::string& second) {
    if (base) {
        auto fm = parse_front_matter(*base);
        if (fm && fm->id) return std::nullopt;
    }
    auto a = parse_front_matter(first);
    if (!a || !a->id) return std::nullopt;
    auto b = parse_front_matter(second);
    if (!b || !b->id) return std::nullopt;
    auto ca = content_without_id(first);
    auto cb = content_without_id(second);
    if (!json_equal_strict(ca.first, cb.first) || ca.second != cb.second) return std::nullopt;
    return *a->id <= *b->id ? first : second;
}

}  // namespace halvo::vault
