// Settings files: JSON forms, the shared reading and writing discipline, and the process-wide
// audio and security holders (each behind its own reader-writer lock).
#include "settings/settings_files.hpp"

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

void save(const std::filesystem::path& folder, const std::string& bytes) {
    std::lock_guard lk(save_mu);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) throw Error("create " + folder.string() + ": " + ec.message());
    platform::write_file_atomic(folder / kFile, bytes,
                                platform::WriteOptions{.mode = 0600, .temp_name = kTmp});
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
    ojson o;
    o["schema_version"] = s.schema_version;
    o["workspace_postures"] = std::move(postures);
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
    if (auto* m = member(o, "workspace_postures")) {
        if (!m->is_object()) bad_type("workspace_postures", "a map");
        for (auto& [key, value] : m->items()) {
            auto id = Uuid::parse(key);
            if (!id) throw Error("invalid workspace id `" + key + "`");
            if (value == "sandboxed")
                s.workspace_postures[*id] = WorkspacePosture::sandboxed;
            else if (value == "full_access")
                s.workspace_postures[*id] = WorkspacePosture::full_access;
            else
                throw Error("unknown variant " + value.dump() +
                            ", expected `full_access` or `sandboxed`");
        }
    }
    return s;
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
    return load<SecuritySettings>(folder, parse_security_settings, "halvo_lib::security",
                                  "Failed to parse security settings at ");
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
    auto it = h.value->workspace_postures.find(workspace);
    return it == h.value->workspace_postures.end() ? WorkspacePosture::full_access : it->second;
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
