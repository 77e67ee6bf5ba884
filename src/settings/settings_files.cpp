// Settings files: JSON forms, the shared reading and writing discipline, and the process-wide
// audio and security holders (each behind its own reader-writer lock).
#include "settings/settings_files.hpp"

#include <ctime>
#include <mutex>
#include <nlohmann/json.hpp>
#include <shared_mutex>

#include "core/error.hpp"
#include "core/log.hpp"
#include "core/text.hpp"
#include "paths/paths.hpp"
#include "platform/fs.hpp"

namespace halvo::settings {
namespace {

using ojson = nlohmann::ordered_json;
using json = nlohmann::json;

constexpr const char* kFile = "settings.json";
constexpr const char* kTmp = "settings.json.tmp";

// Saves of any settings file are serialised within the process.
std::mutex save_mu;

json parse_object(const std::string& text) {
    json v;
    try {
        v = json::parse(text);
    } catch (const json::exception& e) {
        throw Error(e.what());
    }
    if (!v.is_object()) throw Error("invalid type: expected a settings object");
    return v;
}

const json* member(const json& obj, const char* key) {
    auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}

[[noreturn]] void bad_type(const char* key, const char* want) {
    throw Error(std::string("invalid type for `") + key + "`, expected " + want);
}

std::uint32_t read_u32(const json& obj, const char* key, std::uint32_t dflt) {
    auto* v = member(obj, key);
    if (!v) return dflt;
    if (!v->is_number_unsigned() || v->get<std::uint64_t>() > 0xFFFFFFFFu) bad_type(key, "u32");
    return static_cast<std::uint32_t>(v->get<std::uint64_t>());
}

std::string utc_stamp() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    ::gmtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
    return buf;
}

// Writes the new file form. What the file on disk holds is never lost by it: members this build
// does not know are carried over, and a file that cannot be read at all is first kept beside as
// "settings.json.damaged-<stamp>" (for the user or a newer build to recover from).
void save(const std::filesystem::path& folder, const std::string& bytes) {
    std::lock_guard lk(save_mu);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) throw Error("create " + folder.string() + ": " + ec.message());
    auto path = folder / kFile;
    std::string out = bytes;
    if (auto old = platform::read_file(path)) {
        std::optional<ojson> prior;
        try {
            prior = ojson::parse(*old);
        } catch (const ojson::exception&) {
        }
        if (prior && prior->is_object()) {
            auto next = ojson::parse(bytes);
            bool added = false;
            for (auto& [key, value] : prior->items())
                if (!next.contains(key)) {
                    next[key] = value;
                    added = true;
                }
            if (added) out = next.dump(2);
        } else {
            auto aside = folder / (std::string(kFile) + ".damaged-" + utc_stamp());
            for (int n = 2; std::filesystem::exists(aside, ec) && n < 100; ++n)
                aside = folder /
                        (std::string(kFile) + ".damaged-" + utc_stamp() + "-" + std::to_string(n));
            platform::write_file_atomic(aside, *old,
                                        platform::WriteOptions{.mode = 0600, .exclusive = true});
            log::get("halvo_lib::settings")
                ->warn("kept the unreadable {} as {} before writing it anew", path.string(),
                       aside.string());
        }
    }
    platform::write_file_atomic(path, out, platform::WriteOptions{.mode = 0600, .temp_name = kTmp});
}

template <class T, class Parse>
T load(const std::filesystem::path& folder, Parse parse, const char* target, const char* what) {
    auto path = folder / kFile;
    auto text = platform::read_file(path);
    if (!text) return T{};
    try {
        return parse(*text);
    } catch (const std::exception& e) {
        log::get(target)->warn("{}{}: {}; using defaults", what, path.string(), display_chain(e));
        return T{};
    }
}

// ---- holders ----

struct AudioHolder {
    std::shared_mutex mu;
    std::optional<AudioDeviceSettings> value;
};
struct SecurityHolder {
    std::shared_mutex mu;
    std::optional<SecuritySettings> value;
};
AudioHolder& audio_holder() {
    static AudioHolder h;
    return h;
}
SecurityHolder& security_holder() {
    static SecurityHolder h;
    return h;
}

std::filesystem::path area(const char* name) {
    return paths::app_data_dir_or_die() / name;
}

template <class H, class Init>
void ensure_loaded(H& h, Init init) {
    {
        std::shared_lock lk(h.mu);
        if (h.value) return;
    }
    auto v = init();
    std::unique_lock lk(h.mu);
    if (!h.value) h.value = std::move(v);
}

}  // namespace

const char* posture_text(WorkspacePosture p) {
    return p == WorkspacePosture::sandboxed ? "sandboxed" : "full_access";
}

std::string to_settings_json(const AudioDeviceSettings& s) {
    return rec::write_pretty(s);
}

std::string to_settings_json(const SecuritySettings& s) {
    ojson postures = ojson::object();
    for (auto& [id, p] : s.workspace_postures) postures[id.hyphenated()] = posture_text(p);
    for (auto& [key, raw] : s.unknown_postures)
        if (!postures.contains(key)) postures[key] = ojson::parse(raw);
    ojson o;
    o["schema_version"] = s.schema_version;
    o["workspace_postures"] = std::move(postures);
    for (auto& [key, raw] : s.other_members)
        if (!o.contains(key)) o[key] = ojson::parse(raw);
    return o.dump(2);
}

std::string to_settings_json(const DictationSettings& s) {
    return rec::write_pretty(s);
}

AudioDeviceSettings parse_audio_device_settings(const std::string& text) {
    return rec::read<AudioDeviceSettings>(text);
}

SecuritySettings parse_security_settings(const std::string& text) {
    auto o = parse_object(text);
    SecuritySettings s;
    s.schema_version = read_u32(o, "schema_version", 1);
    for (auto& [key, value] : o.items())
        if (key != "schema_version" && key != "workspace_postures")
            s.other_members[key] = value.dump();
    if (auto* m = member(o, "workspace_postures")) {
        if (!m->is_object()) bad_type("workspace_postures", "a map");
        for (auto& [key, value] : m->items()) {
            auto id = Uuid::parse(key);
            if (id && value == "sandboxed")
                s.workspace_postures[*id] = WorkspacePosture::sandboxed;
            else if (id && value == "full_access")
                s.workspace_postures[*id] = WorkspacePosture::full_access;
            else
                s.unknown_postures[key] = value.dump();
        }
    }
    return s;
}

// The "<workspace id>": "<posture>" pairs still legible in a file that no longer parses (cut off,
// say), so that the rewrite after the next change keeps them.
static SecuritySettings salvage_postures(std::string_view text) {
    SecuritySettings s;
    std::vector<std::pair<std::size_t, std::string>> strings;  // end offset, content
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '"') continue;
        auto close = text.find('"', i + 1);
        if (close == std::string_view::npos) break;
        strings.emplace_back(close + 1, std::string(text.substr(i + 1, close - i - 1)));
        i = close;
    }
    for (std::size_t k = 0; k + 1 < strings.size(); ++k) {
        auto id = Uuid::parse(strings[k].second);
        if (!id) continue;
        auto between = text.substr(strings[k].first);
        between = text::trim_start(between);
        if (between.empty() || between.front() != ':') continue;
        auto& value = strings[k + 1].second;
        if (value == "sandboxed") s.workspace_postures[*id] = WorkspacePosture::sandboxed;
        if (value == "full_access") s.workspace_postures[*id] = WorkspacePosture::full_access;
    }
    return s;
}

WorkspacePosture posture_of(const SecuritySettings& s, const Uuid& workspace) {
    if (s.damaged) return WorkspacePosture::sandboxed;
    for (auto& [key, raw] : s.unknown_postures)
        if (auto id = Uuid::parse(key); id && *id == workspace) return WorkspacePosture::sandboxed;
    auto it = s.workspace_postures.find(workspace);
    return it == s.workspace_postures.end() ? WorkspacePosture::full_access : it->second;
}

DictationSettings parse_dictation_settings(const std::string& text) {
    auto s = rec::read<DictationSettings>(text);
    if (s.engine != "cloud") throw Error("unknown variant `" + s.engine + "`, expected `cloud`");
    return s;
}

void save_audio_device_settings(const std::filesystem::path& folder, const AudioDeviceSettings& s) {
    save(folder, to_settings_json(s));
}
void save_security_settings(const std::filesystem::path& folder, const SecuritySettings& s) {
    save(folder, to_settings_json(s));
}
void save_dictation_settings(const std::filesystem::path& folder, const DictationSettings& s) {
    save(folder, to_settings_json(s));
}

AudioDeviceSettings load_audio_device_settings(const std::filesystem::path& folder) {
    return load<AudioDeviceSettings>(folder, parse_audio_device_settings,
                                     "halvo_lib::audio_devices",
                                     "Failed to parse audio device settings at ");
}
SecuritySettings load_security_settings_from(const std::filesystem::path& folder) {
    auto path = folder / kFile;
    auto text = platform::read_file(path);
    if (!text) return {};
    auto lg = log::get("halvo_lib::security");
    try {
        auto s = parse_security_settings(*text);
        if (!s.unknown_postures.empty()) {
            std::string entries;
            for (auto& [key, raw] : s.unknown_postures)
                entries += (entries.empty() ? "" : ", ") + key + " = " + raw;
            lg->warn(
                "security settings at {}: entries not understood ({}); they are kept and "
                "their workspaces are treated as sandboxed",
                path.string(), entries);
        }
        return s;
    } catch (const std::exception& e) {
        // Fail closed: nothing in the file can be trusted to say a workspace has full access.
        lg->warn(
            "Failed to parse security settings at {}: {}; every workspace is treated as "
            "sandboxed",
            path.string(), display_chain(e));
        SecuritySettings s = salvage_postures(*text);
        s.damaged = true;
        return s;
    }
}
DictationSettings load_dictation_settings(const std::filesystem::path& folder) {
    return load<DictationSettings>(folder, parse_dictation_settings,
                                   "halvo_lib::dictation::settings",
                                   "Failed to parse dictation settings at ");
}

AudioDeviceSettings init_audio_device_settings() {
    return load_audio_device_settings(area("audio"));
}

AudioDeviceSettings current_audio_device_settings() {
    auto& h = audio_holder();
    ensure_loaded(h, init_audio_device_settings);
    std::shared_lock lk(h.mu);
    return *h.value;
}

AudioDeviceSettings apply_audio_device_update(AudioDeviceSettings s, const AudioDeviceUpdate& u) {
    auto apply = [](std::optional<std::string>& slot, const std::optional<std::string>& v) {
        if (!v) return;
        auto t = text::trim(*v);
        slot = t.empty() ? std::nullopt : std::optional<std::string>(std::string(t));
    };
    apply(s.input_device, u.input_device);
    apply(s.output_device, u.output_device);
    return s;
}

AudioDeviceSettings update_audio_device_settings(const AudioDeviceUpdate& u) {
    auto& h = audio_holder();
    ensure_loaded(h, init_audio_device_settings);
    std::unique_lock lk(h.mu);
    auto next = apply_audio_device_update(*h.value, u);
    save_audio_device_settings(area("audio"), next);
    h.value = next;
    return next;
}

SecuritySettings load_security_settings() {
    return load_security_settings_from(area("security"));
}

void set_workspace_posture(const Uuid& workspace, bool sandboxed) {
    auto& h = security_holder();
    ensure_loaded(h, load_security_settings);
    std::unique_lock lk(h.mu);
    auto next = *h.value;
    // The user's choice replaces an entry of this workspace that was not understood.
    for (auto it = next.unknown_postures.begin(); it != next.unknown_postures.end();)
        if (auto id = Uuid::parse(it->first); id && *id == workspace)
            it = next.unknown_postures.erase(it);
        else
            ++it;
    if (sandboxed)
        next.workspace_postures[workspace] = WorkspacePosture::sandboxed;
    else
        next.workspace_postures.erase(workspace);
    save_security_settings(area("security"), next);
    h.value = std::move(next);
}

WorkspacePosture current_security_posture(const Uuid& workspace) {
    auto& h = security_holder();
    ensure_loaded(h, load_security_settings);
    std::shared_lock lk(h.mu);
    return posture_of(*h.value, workspace);
}

void reset_settings_holders() {
    {
        std::unique_lock lk(audio_holder().mu);
        audio_holder().value.reset();
    }
    std::unique_lock lk(security_holder().mu);
    security_holder().value.reset();
}

}  // namespace halvo::settings
