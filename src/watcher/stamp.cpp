// Identity stamping: the front-matter split, the page id from path and text, the page stamp that
// opens the existing block, and the skill document built from a bare SKILL.md.
#include "watcher/stamp.hpp"

#include <nlohmann/json.hpp>

#include "core/hash.hpp"
#include "core/ids.hpp"
#include "core/text.hpp"
#include "core/timestamp.hpp"
#include "core/yaml.hpp"
#include "watcher/path_gates.hpp"

namespace halvo::watcher {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

bool is_fence_line(std::string_view line) {
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line == "---";
}

struct ReadBlock {
    bool unreadable = false;
    yaml::NodePtr root;  // null for an empty block
};

ReadBlock read_block(std::string_view text, const FrontMatterSplit& s) {
    try {
        auto root = yaml::parse(text.substr(s.block_begin, s.block_end - s.block_begin));
        if (root && root->kind != yaml::Node::Kind::Mapping) return {true, nullptr};
        return {false, root};
    } catch (const std::exception&) {
        return {true, nullptr};
    }
}

const yaml::Node* field(const yaml::NodePtr& root, std::string_view key) {
    if (!root) return nullptr;
    for (const auto& [k, v] : root->map)
        if (k == key) return v.get();
    return nullptr;
}

// The line of the top-level key in the block ([begin, end) including its line ending, plus the
// indented lines that continue its value), or none.
std::optional<std::pair<std::size_t, std::size_t>> key_line(std::string_view text,
                                                            const FrontMatterSplit& s,
                                                            std::string_view key) {
    std::size_t at = s.block_begin;
    while (at < s.block_end) {
        auto nl = text.find('\n', at);
        std::size_t end =
            nl == std::string_view::npos || nl + 1 > s.block_end ? s.block_end : nl + 1;
        std::string_view line = text.substr(at, end - at);
        for (std::string q :
             {std::string(key), "\"" + std::string(key) + "\"", "'" + std::string(key) + "'"}) {
            if (text::starts_with(line, q + ":")) {
                std::size_t stop = end;
                while (stop < s.block_end && (text[stop] == ' ' || text[stop] == '\t')) {
                    auto next = text.find('\n', stop);
                    stop = next == std::string_view::npos || next + 1 > s.block_end ? s.block_end
                                                                                    : next + 1;
                }
                return std::make_pair(at, stop);
            }
        }
        at = end;
    }
    return std::nullopt;
}

std::string yaml_line(const std::string& key, const std::string& value, bool crlf) {
    std::string line = yaml::write_value(json{{key, value}});
    return crlf ? text::replace_all(std::move(line), "\n", "\r\n") : line;
}

std::string last_component(std::string_view rel) {
    auto slash = rel.rfind('/');
    return std::string(slash == std::string_view::npos ? rel : rel.substr(slash + 1));
}

bool has_collection(const fs::path& space, const std::vector<std::string>& parts, std::size_t n) {
    fs::path folder = space;
    for (std::size_t i = 0; i < n; ++i) folder /= parts[i];
    std::error_code ec;
    return fs::is_regular_file(folder / "_collection.yaml", ec);
}

}  // namespace

std::optional<FrontMatterSplit> split_front_matter(std::string_view text) {
    std::size_t start = text::starts_with(text, kBom) ? kBom.size() : 0;
    auto nl = text.find('\n', start);
    if (nl == std::string_view::npos || !is_fence_line(text.substr(start, nl + 1 - start)))
        return std::nullopt;
    std::size_t at = nl + 1;
    while (at < text.size()) {
        auto next = text.find('\n', at);
        std::size_t end = next == std::string_view::npos ? text.size() : next + 1;
        if (is_fence_line(text.substr(at, end - at))) return FrontMatterSplit{nl + 1, at, end};
        at = end;
    }
    return std::nullopt;
}

bool is_page_path(const fs::path& space, std::string_view rel) {
    auto parts = text::split(rel, '/');
    if (rel.empty()) return false;
    for (const auto& p : parts)
        if (p == ".halvo" || p == ".agents") return false;
    const auto& name = parts.back();
    if (name == "AGENTS.md" || is_ignored_env_dir(space, rel)) return false;
    if (!text::ends_with(name, ".md")) return false;
    if (parts.size() >= 2 && parts[parts.size() - 2] == "records" &&
        has_collection(space, parts, parts.size() - 2))
        return false;  // a record of a collection
    return true;
}

std::string page_id_for(std::string_view rel, std::string_view text) {
    hash::Sha256 h;
    h.update(rel);
    h.update(std::string_view("\0", 1));
    h.update(text);
    auto hex = h.hex_digest();
    Ulid id;
    for (std::size_t i = 0; i < 16; ++i)
        id.bytes[i] = static_cast<std::uint8_t>(std::stoi(hex.substr(i * 2, 2), nullptr, 16));
    return id.str();
}

std::optional<std::string> stamp_page_identity(std::string_view rel, std::string_view text) {
    auto split = split_front_matter(text);
    bool id_blank_key = false, title_blank_key = false, need_title = true;
    if (split) {
        auto block = read_block(text, *split);
        if (block.unreadable) return std::nullopt;
        if (const auto* id = field(block.root, "id")) {
            if (!id->is_scalar()) return std::nullopt;
            if (id->kind != yaml::Node::Kind::Null) return std::nullopt;
            id_blank_key = true;
        }
        if (const auto* title = field(block.root, "title")) {
            if (!title->is_scalar()) return std::nullopt;
            bool blank = title->kind == yaml::Node::Kind::Null ||
                         (title->kind == yaml::Node::Kind::String && text::is_blank(title->text));
            need_title = blank;
            title_blank_key = blank;
        }
    }
    const std::string id = page_id_for(rel, text);
    std::string title = last_component(rel);
    if (text::ends_with(title, ".md")) title.resize(title.size() - 3);

    std::string_view mark = text::starts_with(text, kBom) ? kBom : std::string_view();
    std::string_view rest = text.substr(mark.size());
    if (!split) {
        std::string out(mark);
        out += "---\n" + yaml_line("id", id, false);
        out += yaml_line("title", title, false);
        out += "---\n\n";
        out += rest;
        return out;
    }
    std::string_view first = text.substr(mark.size(), split->block_begin - mark.size());
    bool crlf = text::ends_with(first, "\r\n");
    // A key that is there with a blank value is rewritten where it stands; a second key of the same
    // name would leave the front matter unreadable for good.
    std::vector<std::pair<std::pair<std::size_t, std::size_t>, std::string>> replace;
    std::string opening;
    auto place = [&](const std::string& key, const std::string& value, bool present) -> bool {
        if (!present) {
            opening += yaml_line(key, value, crlf);
            return true;
        }
        auto line = key_line(text, *split, key);
        if (!line) return false;
        replace.push_back({*line, yaml_line(key, value, crlf)});
        return true;
    };
    if (!place("id", id, id_blank_key)) return std::nullopt;
    if (need_title && !place("title", title, title_blank_key)) return std::nullopt;
    std::sort(replace.begin(), replace.end());
    std::string out(text.substr(0, split->block_begin));
    out += opening;
    std::size_t at = split->block_begin;
    for (const auto& [range, line] : replace) {
        out += text.substr(at, range.first - at);
        out += line;
        at = range.second;
    }
    out += text.substr(at);
    return out;
}

std::string compose_document_text(const DocumentParts& p) {
    std::string out = "---\n";
    for (const auto& [k, v] : std::initializer_list<std::pair<const char*, const std::string*>>{
             {"id", &p.id}, {"type", &p.type}, {"title", &p.title}})
        out += yaml::write_value(json{{k, *v}});
    out += yaml::write_value(json{{"created", p.created}});
    out += yaml::write_value(json{{"updated", p.updated}});
    auto props = json::parse(p.props_json);
    if (props.is_array() && !props.empty()) out += yaml::write_value(json{{"props", props}});
    auto extra = json::parse(p.prop_data_json);
    if (extra.is_object()) {
        for (auto k : {"id", "type", "title", "props", "aliases", "created", "updated", "archived",
                       "icon", "icon_color"})
            extra.erase(k);
        if (!extra.empty()) out += yaml::write_value(extra);
    }
    std::string body = p.body;
    while (!body.empty() && body.back() == '\n') body.pop_back();
    out += "---\n\n" + body + "\n";
    return out;
}

std::optional<std::string> stamp_skill_file(std::string_view rel, std::string_view text) {
    auto parts = text::split(rel, '/');
    if (parts.back() != "SKILL.md") return std::nullopt;
    for (const auto& p : parts)
        if (p == ".halvo" || p == ".agents") return std::nullopt;
    auto split = split_front_matter(text);
    json mapping = json::object();
    if (split) {
        // A block that cannot be read is left alone: rebuilding the document would drop it.
        auto block = read_block(text, *split);
        if (block.unreadable) return std::nullopt;
        if (const auto* id = field(block.root, "id"); id && id->kind != yaml::Node::Kind::Null)
            return std::nullopt;
        try {
            yaml::read_value(text.substr(split->block_begin, split->block_end - split->block_begin),
                             mapping);
        } catch (const std::exception&) {
            return std::nullopt;
        }
        if (!mapping.is_object()) mapping = json::object();
    }
    DocumentParts doc;
    if (mapping.contains("name") && mapping["name"].is_string())
        doc.title = mapping["name"].get<std::string>();
    else if (parts.size() >= 2)
        doc.title = parts[parts.size() - 2];
    else
        doc.title = "SKILL";
    doc.props_json = mapping.contains("props") ? mapping["props"].dump() : "[]";
    doc.prop_data_json = mapping.dump();
    doc.id = Ulid::generate().str();
    doc.type = "skill";
    doc.created = doc.updated = format_rfc3339(
        std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now()));
    std::size_t body_at =
        split ? split->body_begin : (text::starts_with(text, kBom) ? kBom.size() : 0);
    doc.body = std::string(text.substr(body_at));
    try {
        return compose_document_text(doc);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<std::string> stamp_new_file(const fs::path& space, std::string_view rel,
                                          std::string_view bytes) {
    std::string lossy = text::utf8_lossy(bytes);
    if (auto skill = stamp_skill_file(rel, lossy)) return skill;
    if (!is_page_path(space, rel)) return std::nullopt;
    if (!text::is_valid_utf8(bytes)) return std::nullopt;
    return stamp_page_identity(rel, bytes);
}

TicketLock& stamp_lock() {
    static TicketLock lock;
    return lock;
}

}  // namespace halvo::watcher
