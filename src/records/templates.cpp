// The checks of a template manifest: the slug and icon rules and the ordered checks of
// `template.json`, each failure one text beginning "template.json: ".
#include "records/templates.hpp"


#include "core/error.hpp"
#include "core/text.hpp"

namespace halvo::records {

namespace {

bool is_lower_alnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool is_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}


bool is_assets_path(std::string_view p) {
    if (p.empty() || p.front() == '/' || p.front() == '\\') return false;
    if (p.size() >= 2 && p[1] == ':') return false;  // a drive letter
    if (!text::starts_with(p, "assets/")) return false;
    std::size_t start = 0;
    while (start <= p.size()) {
        std::size_t end = p.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = p.size();
        if (p.substr(start, end - start) == "..") return false;
        start = end + 1;
    }
    return true;
}

}  // namespace

bool is_kebab_slug(std::string_view s) {
    if (s.empty() || s.front() == '-' || s.back() == '-') return false;
    char prev = 0;
    for (const char c : s) {
        if (c == '-') {
            if (prev == '-') return false;
        } else if (!is_lower_alnum(c)) {
            return false;
        }
        prev = c;
    }
    return true;
}

bool is_icon_name_or_emoji(std::string_view s) {
    if (s.size() > 32) return false;
    bool name = true;
    for (const char c : s)
        if (!is_lower_alnum(c) && c != '-') name = false;
    if (name) return true;
    if (!text::is_valid_utf8(s)) return false;
    for (const char32_t c : text::decode_utf8(s))
        if (c < 0x80 || text::is_unicode_space(c)) return false;
    return true;
}

std::optional<std::string> check_template_manifest(const TemplateManifest& m) {
    const std::string p = "template.json: ";
    if (!is_kebab_slug(m.slug))
        return p + "slug must be lowercase kebab-case, got " + text::debug_quoted(m.slug);
    if (text::is_blank(m.name)) return p + "name is required";
    bool version_ok = !text::is_blank(m.version);
    for (const char c : m.version)
        if (!(c >= '0' && c <= '9') && c != '.') version_ok = false;
    if (!version_ok) return p + "version must be digits and dots, got " + text::debug_quoted(m.version);
    // A blank app slug is refused too: it would grant an app without a name.
    for (const auto& app : m.apps)
        if (text::is_blank(app) || text::to_lower(app) != app)
            return p + "app slugs must be lowercase, got " + text::debug_quoted(app);
    for (const auto& task : m.tasks)
        if (text::is_blank(task.title)) return p + "a task title is empty";
    if (!m.color.empty()) {
        bool ok = m.color[0] == '#' && (m.color.size() == 4 || m.color.size() == 7);
        for (std::size_t i = 1; ok && i < m.color.size(); ++i) ok = is_hex(m.color[i]);
        if (!ok) return p + "color must be #rgb or #rrggbb, got " + text::debug_quoted(m.color);
    }
    if (!m.icon.empty() && !is_icon_name_or_emoji(m.icon))
        return p + "icon must be a kebab-case icon name (e.g. \"trending-up\") or an emoji";
    for (const auto& image : m.images)
        if (!is_assets_path(image))
            return p + "images must be relative assets/ paths, got " + text::debug_quoted(image);
    return std::nullopt;
}

TemplateManifest validate_template_manifest(std::string_view text) {
    TemplateManifest m;
    try {
        m = rec::read<TemplateManifest>(text);
    } catch (const Error& e) {
        throw Error(std::string("template.json: ") + e.what());
    }
    if (auto failure = check_template_manifest(m)) throw Error(std::move(*failure));
    return m;
}

}  // namespace halvo::records
