// Front matter editing: the strict header read with the reader's reason, the time text with its
// trimmed fraction, the fixed-order rendering on the shared YAML writer, and the fingerprint.
#include "wiki/doc_text.hpp"

#include <chrono>
#include <cstdio>

#include "core/error.hpp"
#include "core/text.hpp"
#include "core/yaml.hpp"
#include "vault/front_matter.hpp"
#include "wiki/doc_names.hpp"

namespace halvo::wiki {

std::optional<Frontmatter> parse_front_matter_strict(std::string_view text) {
    auto split = vault::split_front_matter(text);
    if (!split.front) return std::nullopt;
    // The index's lenient reader decides what reads; the codec's reader gives the reason.
    if (auto fm = vault::parse_front_matter(text)) return fm;
    std::string reason = "the block is not a valid document header";
    try {
        (void)yaml::read<Frontmatter>(*split.front);
    } catch (const std::exception& e) {
        reason = e.what();
    }
    throw Error("doc frontmatter did not parse — refusing to rewrite and lose the id/title: " +
                reason);
}

std::pair<nlohmann::json, nlohmann::json> read_doc_props(std::string_view text) {
    return vault::doc_properties(text);
}

std::string doc_time_text(Timestamp t) {
    using namespace std::chrono;
    const auto day = floor<days>(t);
    const year_month_day ymd{day};
    const int y = static_cast<int>(ymd.year());
    if (y < 0 || y > 9999) return {};
    const auto tod = t - day;
    const auto h = duration_cast<hours>(tod);
    const auto m = duration_cast<minutes>(tod - h);
    const auto s = duration_cast<seconds>(tod - h - m);
    const auto ns = duration_cast<nanoseconds>(tod - h - m - s).count();
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02lld", y,
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<int>(h.count()), static_cast<int>(m.count()),
                  static_cast<long long>(s.count()));
    std::string out = buf;
    if (ns != 0) {
        char frac[32];
        std::snprintf(frac, sizeof frac, ".%09lld", static_cast<long long>(ns));
        std::string f = frac;
        while (f.back() == '0') f.pop_back();
        out += f;
    }
    out += 'Z';
    return out;
}

std::string now_rfc3339() {
    return doc_time_text(
        std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now()));
}

std::string render_doc(const DocParts& parts) {
    Frontmatter fm;
    fm.id = parts.id;
    fm.type = parts.type;
    fm.title = parts.title;
    fm.aliases = parts.aliases;
    fm.archived = parts.archived;  // written only when true
    fm.icon = parts.icon;
    fm.icon_color = parts.icon_color;
    fm.created = parts.created;
    fm.updated = parts.updated;
    std::string out = "---\n";
    out += yaml::write(fm);
    if (parts.props.is_array() && !parts.props.empty())
        out += yaml::write_value(nlohmann::json{{"props", parts.props}});
    if (parts.prop_data.is_object()) {
        nlohmann::json extra = nlohmann::json::object();
        for (auto it = parts.prop_data.begin(); it != parts.prop_data.end(); ++it)
            if (!vault::is_reserved_key(it.key())) extra[it.key()] = it.value();
        if (!extra.empty()) out += yaml::write_value(extra);
    }
    out += "---\n\n";
    std::string_view body = parts.body;
    while (!body.empty() && body.back() == '\n') body.remove_suffix(1);
    out += body;
    out += '\n';
    return out;
}

std::string doc_fingerprint(std::string_view text) {
    auto fm = vault::parse_front_matter(text);
    std::string title = fm && fm->title ? *fm->title : std::string();
    std::string body = text::replace_all(vault::split_front_matter(text).body, "\r\n", "\n");
    auto [props, prop_data] = read_doc_props(text);
    nlohmann::json list = nlohmann::json::array({title, body, props, prop_data});
    return sha256_hex(list.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace halvo::wiki
