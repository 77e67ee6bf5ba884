// The five window capabilities, the access table they resolve into, admission and opener scopes.
#include "webcontext/capability.hpp"

#include <nlohmann/json.hpp>

namespace halvo::webcontext {
namespace {

const std::vector<std::string> kHud{"circle_hud"};
const std::vector<std::string> kRing{"circle_ring"};
const std::vector<std::string> kMain{"chat-*", "doc-*", "main", "record-*", "tab-*"};
const std::vector<std::string> kFloat{"meeting_float"};
const std::vector<std::string> kNotify{"meeting_notify"};

// The standard default set every group gets.
const char* const kDefaultSet[] = {
    "app|name",
    "app|version",
    "app|identifier",
    "app|bundle_type",
    "app|shell_version",
    "app|supports_multiple_windows",
    "app|register_listener",
    "app|remove_listener",
    "event|listen",
    "event|unlisten",
    "event|emit",
    "event|emit_to",
    "image|new",
    "image|from_bytes",
    "image|from_path",
    "image|rgba",
    "image|size",
    "menu|new",
    "menu|create_default",
    "menu|append",
    "menu|prepend",
    "menu|insert",
    "menu|remove",
    "menu|remove_at",
    "menu|items",
    "menu|get",
    "menu|popup",
    "menu|text",
    "menu|set_text",
    "menu|is_enabled",
    "menu|set_enabled",
    "menu|is_checked",
    "menu|set_checked",
    "menu|set_accelerator",
    "menu|set_icon",
    "menu|set_as_app_menu",
    "menu|set_as_window_menu",
    "menu|set_as_windows_menu_for_nsapp",
    "menu|set_as_help_menu_for_nsapp",
    "path|resolve_directory",
    "path|resolve",
    "path|normalize",
    "path|join",
    "path|dirname",
    "path|extname",
    "path|basename",
    "path|is_absolute",
    "resources|close",
    "tray|new",
    "tray|get_by_id",
    "tray|remove_by_id",
    "tray|set_icon",
    "tray|set_menu",
    "tray|set_tooltip",
    "tray|set_title",
    "tray|set_visible",
    "tray|set_temp_dir_path",
    "tray|set_icon_as_template",
    "tray|set_icon_with_as_template",
    "tray|set_show_menu_on_left_click",
    "webview|get_all_webviews",
    "webview|webview_position",
    "webview|webview_size",
    "webview|internal_toggle_devtools",
    "window|get_all_windows",
    "window|scale_factor",
    "window|inner_position",
    "window|outer_position",
    "window|inner_size",
    "window|outer_size",
    "window|title",
    "window|theme",
    "window|is_fullscreen",
    "window|is_minimized",
    "window|is_maximized",
    "window|is_focused",
    "window|is_decorated",
    "window|is_resizable",
    "window|is_maximizable",
    "window|is_minimizable",
    "window|is_closable",
    "window|is_visible",
    "window|is_enabled",
    "window|is_always_on_top",
    "window|current_monitor",
    "window|primary_monitor",
    "window|monitor_from_point",
    "window|available_monitors",
    "window|cursor_position",
    "window|activity_name",
    "window|scene_identifier",
    "window|internal_toggle_maximize",
};

// Granted to the main group alone, one entry each (revealing an item comes separately).
const char* const kMainOnly[] = {
    "clipboard|read_text",
    "clipboard|write_text",
    "deep_link|get_current",
    "dialog|message",
    "dialog|open",
    "dialog|save",
    "notification|notify",
    "notification|show",
    "notification|batch",
    "notification|cancel",
    "notification|get_pending",
    "notification|get_active",
    "notification|remove_active",
    "notification|is_permission_granted",
    "notification|request_permission",
    "notification|check_permissions",
    "notification|permission_state",
    "notification|register_action_types",
    "notification|register_listener",
    "notification|remove_listener",
    "notification|create_channel",
    "notification|delete_channel",
    "notification|list_channels",
    "opener|open_path",
    "opener|open_url",
    "process|restart",
    "updater|check",
    "updater|download",
    "updater|install",
    "updater|download_and_install",
    "webview|create_webview_window",
    "window|set_badge_count",
    "window|set_focus",
    "window|set_theme",
    "window|set_title",
};

// The four folders, in the order of the command scopes.
const char* const kScopeFolders[] = {"$HOME/Kaddis/**", "$HOME/Kaddis-dev/**", "$HOME/Halvo/**",
                                     "$HOME/Halvo-dev/**"};

AccessEntry entry(const std::vector<std::string>& group,
                  std::optional<std::uint64_t> scope = std::nullopt) {
    return AccessEntry{scope, group, {}, true};
}

bool entry_matches(const AccessEntry& e, const Caller& c) {
    if (!c.local || !e.local) return false;  // every entry admits the application's own pages only
    for (auto& p : e.windows)
        if (label_matches(p, c.window_label)) return true;
    for (auto& p : e.webviews)
        if (label_matches(p, c.webview_label)) return true;
    return false;
}

// "*" matches any run of characters.
bool glob(std::string_view p, std::string_view s) {
    std::size_t pi = 0, si = 0, star = std::string_view::npos, mark = 0;
    while (si < s.size()) {
        if (pi < p.size() && p[pi] == '*') {
            star = pi++;
            mark = si;
        } else if (pi < p.size() && p[pi] == s[si]) {
            ++pi, ++si;
        } else if (star != std::string_view::npos) {
            pi = star + 1;
            si = ++mark;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == '*') ++pi;
    return pi == p.size();
}

// A folder pattern "$HOME/X/**" admits X itself and every path below it; "." and ".." segments
// are refused so that a path cannot climb out of the tree.
bool path_in_tree(const std::string& pattern, const std::string& path, const std::string& home) {
    std::string base = pattern;
    if (base.rfind("$HOME", 0) == 0) base = home + base.substr(5);
    if (base.size() < 3 || base.substr(base.size() - 3) != "/**") return path == base;
    base.resize(base.size() - 3);
    if (path.empty() || path[0] != '/') return false;
    for (std::size_t pos = 0; pos <= path.size();) {
        auto end = path.find('/', pos);
        if (end == std::string::npos) end = path.size();
        auto seg = std::string_view(path).substr(pos, end - pos);
        if (seg == "." || seg == "..") return false;
        pos = end + 1;
    }
    return path == base || path.rfind(base + "/", 0) == 0;
}

}  // namespace

bool label_matches(std::string_view pattern, std::string_view label) {
    return glob(pattern, label);
}

bool is_shell_operation(std::string_view name) {
    return name.find('|') != std::string_view::npos;
}

CommandAccess build_command_access() {
    CommandAccess a;
    for (const char* op : kDefaultSet)
        a.allowed[op] = {entry(kHud), entry(kRing), entry(kMain), entry(kFloat), entry(kNotify)};
    for (const char* op : kMainOnly) a.allowed[op] = {entry(kMain)};
    a.allowed["opener|open_path"] = {entry(kMain, 1)};
    a.allowed["opener|reveal_item_in_dir"] = {entry(kMain), entry(kMain, 2)};
    a.allowed["window|set_size"] = {entry(kHud), entry(kNotify)};
    a.allowed["window|start_dragging"] = {entry(kHud), entry(kMain), entry(kFloat)};
    for (std::uint64_t id : {1, 2}) {
        ScopeLists s;
        for (const char* f : kScopeFolders) s.allow.push_back(nlohmann::json({{"path", f}}).dump());
        a.command_scopes[id] = s;
    }
    ScopeLists urls;
    for (const char* u : {"mailto:*", "tel:*", "http://*", "https://*"})
        urls.allow.push_back(nlohmann::json({{"url", u}}).dump());
    a.global_scopes["opener"] = urls;
    return a;
}

Admission admit(const CommandAccess& access, std::string_view name, const Caller& caller) {
    Admission out;
    std::string n(name);
    auto refuse = [&] {
        out.admitted = false;
        out.entries.clear();
        out.error = "Command " + n + " not allowed by ACL";
        return out;
    };
    if (auto d = access.denied.find(n); d != access.denied.end())
        for (auto& e : d->second)
            if (entry_matches(e, caller)) return refuse();
    if (auto it = access.allowed.find(n); it != access.allowed.end())
        for (auto& e : it->second)
            if (entry_matches(e, caller)) out.entries.push_back(&e);
    if (!out.entries.empty()) {
        out.admitted = true;
        return out;
    }
    // The application's own commands need no entry from its own pages (no access manifest).
    if (!is_shell_operation(name) && caller.local && !access.app_manifest) {
        out.admitted = true;
        return out;
    }
    return refuse();
}

std::optional<std::string> check_open_path(const CommandAccess& access, const Admission& admission,
                                           const std::string& path, const std::string& home,
                                           const std::optional<std::string>& with) {
    std::vector<std::string> allow;
    for (auto* e : admission.entries)
        if (e->scope_id)
            if (auto s = access.command_scopes.find(*e->scope_id); s != access.command_scopes.end())
                allow.insert(allow.end(), s->second.allow.begin(), s->second.allow.end());
    if (auto g = access.global_scopes.find("opener"); g != access.global_scopes.end())
        allow.insert(allow.end(), g->second.allow.begin(), g->second.allow.end());
    for (auto& text : allow) {
        auto v = nlohmann::json::parse(text, nullptr, false);
        if (v.is_object() && v.contains("path") && v["path"].is_string() &&
            path_in_tree(v["path"].get<std::string>(), path, home))
            return std::nullopt;
    }
    return "Not allowed to open path " + path + (with ? " with " + *with : "");
}

std::optional<std::string> check_open_url(const CommandAccess& access, const std::string& url,
                                          const std::optional<std::string>& with) {
    if (auto g = access.global_scopes.find("opener"); g != access.global_scopes.end())
        for (auto& text : g->second.allow) {
            auto v = nlohmann::json::parse(text, nullptr, false);
            if (v.is_object() && v.contains("url") && v["url"].is_string() &&
                glob(v["url"].get<std::string>(), url))
                return std::nullopt;
        }
    return "Not allowed to open url " + url + (with ? " with " + *with : "");
}

}  // namespace halvo::webcontext
