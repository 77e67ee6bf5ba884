// Data directory resolution and the path helpers.
#include "paths/paths.hpp"

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "core/text.hpp"
#include "paths/smoke.hpp"
#include "platform/env.hpp"
#include "platform/folders.hpp"
#include "platform/fs.hpp"

#include <nlohmann/json.hpp>

namespace halvo::paths {

std::optional<std::filesystem::path> app_data_dir() {
    if (smoke_boot_enabled()) return smoke_dir() / "app-data";
    auto base = platform::user_data_folder();
    if (!base) return std::nullopt;
    return *base / kAppIdentifier;
}

std::filesystem::path app_data_dir_or_die() {
    auto d = app_data_dir();
    if (!d) {
        std::fputs("halvo: could not resolve the app data directory\n", stderr);
        std::abort();
    }
    return *d;
}

std::filesystem::path default_vault_root() {
    if (smoke_boot_enabled()) return smoke_dir() / "vault";
    if (auto v = platform::env_override("HALVO_DATA_HOME")) return std::filesystem::path(*v);
    auto home = platform::home_folder();
    return (home ? *home : platform::temp_folder()) / "Kaddis";
}

std::filesystem::path legacy_vault_root() {
    auto home = platform::home_folder();
    return (home ? *home : platform::temp_folder()) / "Halvo";
}

std::filesystem::path active_org_path() {
    if (auto v = platform::env_override("HALVO_SESSION_STORE")) {
        if (*v == "file") {
            auto home = platform::home_folder();
            auto p = (home ? *home : platform::temp_folder()) / ".halvo" / "dev-session.json";
            return p.replace_extension("active-org");
        }
        if (text::starts_with(*v, "file:")) return std::filesystem::path(v->substr(5)).replace_extension("active-org");
    }
    return app_data_dir_or_die() / "active-org";
}

std::optional<std::filesystem::path> attachment_cache_file(const std::filesystem::path& cache_dir, const std::string& group,
                                                           const std::string& name, std::optional<std::uint32_t> width) {
    auto ok = [](const std::string& s) {
        if (s.empty() || s.size() > 128) return false;
        for (char c : s)
            if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
                return false;
        return true;
    };
    if (!ok(group) || !ok(name)) return std::nullopt;
    return cache_dir / group / (width ? name + "@w" + std::to_string(*width) : name);
}

std::optional<std::filesystem::path> attachment_cache_path(const std::string& group, const std::string& name,
                                                           std::optional<std::uint32_t> width) {
    return attachment_cache_file(app_data_dir_or_die() / "attachment-cache", group, name, width);
}

const char* engine_folder_name(EngineKind kind) { return kind == EngineKind::codex ? "codex" : "claude"; }
const char* pinned_engine_version(EngineKind kind) { return kind == EngineKind::codex ? "0.171.0" : "2.1.330"; }
std::filesystem::path engines_root() { return app_data_dir_or_die() / "engines"; }
std::filesystem::path engines_dir(EngineKind kind, const std::string& version) {
    return engines_root() / engine_folder_name(kind) / version;
}
std::string pinned_engine_dir(EngineKind kind) { return engines_dir(kind, pinned_engine_version(kind)).string(); }

int compare_engine_versions(const std::string& a, const std::string& b) {
    auto pieces = [](const std::string& s) {
        std::vector<std::uint64_t> out;
        std::string cur;
        auto flush = [&] {
            out.push_back(text::parse_u64(cur).value_or(0));
            cur.clear();
        };
        for (char c : s) {
            if (c == '.' || c == '-') flush();
            else cur += c;
        }
        flush();
        return out;
    };
    auto pa = pieces(a), pb = pieces(b);
    for (std::size_t i = 0; i < std::min(pa.size(), pb.size()); ++i)
        if (pa[i] != pb[i]) return pa[i] < pb[i] ? -1 : 1;
    if (pa.size() != pb.size()) return pa.size() < pb.size() ? -1 : 1;
    return a < b ? -1 : (a == b ? 0 : 1);
}

void prune_engine_versions(EngineKind kind) {
    auto dir = engines_root() / engine_folder_name(kind);
    std::error_code ec;
    std::vector<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(dir, ec)) {
        if (!e.is_directory(ec) || e.is_symlink(ec)) continue;
        auto n = e.path().filename().string();
        if (!text::is_valid_utf8(n) || text::ends_with(n, ".partial")) continue;
        names.push_back(n);
    }
    if (ec) return;
    std::sort(names.begin(), names.end(), [](auto& x, auto& y) { return compare_engine_versions(x, y) > 0; });
    for (std::size_t i = 2; i < names.size(); ++i) std::filesystem::remove_all(dir / names[i], ec);
}

std::optional<std::pair<double, double>> float_position_from(const std::string& json,
                                                             const std::vector<MonitorArea>& monitors) {
    auto v = nlohmann::json::parse(json, nullptr, false);
    if (v.is_discarded() || !v.is_object()) return std::nullopt;
    auto x = v.find("x"), y = v.find("y");
    if (x == v.end() || y == v.end() || !x->is_number() || !y->is_number()) return std::nullopt;
    double px = x->get<double>(), py = y->get<double>();
    for (auto& m : monitors) {
        if (m.scale <= 0) continue;
        double left = m.x / m.scale, top = m.y / m.scale, w = m.width / m.scale, h = m.height / m.scale;
        if (px >= left && px + 300 <= left + w && py >= top && py + 52 <= top + h) return std::make_pair(px, py);
    }
    return std::nullopt;
}

std::optional<std::pair<double, double>> load_float_position(const std::vector<MonitorArea>& monitors) {
    auto dir = app_data_dir();
    if (!dir) return std::nullopt;
    auto text = platform::read_file(*dir / "meetings" / "float_position.json");
    if (!text) return std::nullopt;
    return float_position_from(*text, monitors);
}

std::filesystem::path meetings_dir() { return app_data_dir_or_die() / "meetings"; }
std::filesystem::path meetings_recordings_dir() { return meetings_dir() / "recordings"; }
std::filesystem::path dictation_dir() { return app_data_dir_or_die() / "dictation"; }

}  // namespace halvo::paths
