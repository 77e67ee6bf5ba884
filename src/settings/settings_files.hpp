// Machine-local settings files, one "settings.json" per area folder of the data directory (audio,
// security, dictation): schema version first, defaults for missing keys, a warning and the
// defaults for a damaged file (kept beside as "settings.json.damaged-<stamp>" before it is ever
// rewritten), entries this build does not understand written back, and atomic writes through
// "settings.json.tmp".
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/ids.hpp"
#include "core/record.hpp"

namespace halvo::settings {

struct AudioDeviceSettings {
    std::uint32_t schema_version = 1;
    std::optional<std::string> input_device;
    std::optional<std::string> output_device;
    bool operator==(const AudioDeviceSettings&) const = default;
};
HALVO_RECORD(AudioDeviceSettings, HALVO_F("schema_version", schema_version).dflt(),
             HALVO_F("input_device", input_device), HALVO_F("output_device", output_device))

struct AudioDeviceUpdate {
    std::optional<std::string> input_device;
    std::optional<std::string> output_device;
};

enum class WorkspacePosture { full_access, sandboxed };

struct SecuritySettings {
    std::uint32_t schema_version = 1;
    std::map<Uuid, WorkspacePosture> workspace_postures;
    // Entries this build does not understand (a misspelt value, a newer build's posture, a key
    // that is no workspace id), as their JSON texts: written back unchanged, and a workspace they
    // name reads as sandboxed.
    std::map<std::string, std::string> unknown_postures;
    // Top-level members of a newer build, written back unchanged.
    std::map<std::string, std::string> other_members;
    // The file could not be read at all: every workspace reads as sandboxed until the user sets
    // a posture again (the unreadable file is kept beside).
    bool damaged = false;
    bool operator==(const SecuritySettings&) const = default;
};

enum class VadPolicy { disabled, offline, streaming };
HALVO_ENUM(VadPolicy, HALVO_V(VadPolicy::disabled, "disabled"),
           HALVO_V(VadPolicy::offline, "offline"), HALVO_V(VadPolicy::streaming, "streaming"))

struct DictationSettings {
    std::uint32_t schema_version = 1;
    std::string engine = "cloud";  // the only engine
    std::optional<std::string> language;
    VadPolicy vad_policy = VadPolicy::disabled;
    std::vector<std::string> custom_words;
    double word_correction_threshold = 0.18;
    std::optional<std::vector<std::string>> custom_filler_words;
    std::uint32_t retention_days = 14;
    bool operator==(const DictationSettings&) const = default;
};
HALVO_RECORD(DictationSettings, HALVO_F("schema_version", schema_version).dflt(),
             HALVO_F("engine", engine).dflt(), HALVO_F("language", language),
             HALVO_F("vad_policy", vad_policy).dflt(), HALVO_F("custom_words", custom_words).dflt(),
             HALVO_F("word_correction_threshold", word_correction_threshold).dflt(),
             HALVO_F("custom_filler_words", custom_filler_words),
             HALVO_F("retention_days", retention_days).dflt())

// File forms (two-space indentation, no trailing newline) and readers (throw halvo::Error).
std::string to_settings_json(const AudioDeviceSettings& s);
std::string to_settings_json(const SecuritySettings& s);
std::string to_settings_json(const DictationSettings& s);
AudioDeviceSettings parse_audio_device_settings(const std::string& text);
SecuritySettings parse_security_settings(const std::string& text);
DictationSettings parse_dictation_settings(const std::string& text);

// Writers: create the folder, write "settings.json.tmp", rename it over "settings.json".
void save_audio_device_settings(const std::filesystem::path& folder, const AudioDeviceSettings& s);
void save_security_settings(const std::filesystem::path& folder, const SecuritySettings& s);
void save_dictation_settings(const std::filesystem::path& folder, const DictationSettings& s);

// Readers: missing or unreadable file gives the defaults silently; a damaged one logs a warning
// (a damaged security file reads as `damaged`, every workspace sandboxed).
AudioDeviceSettings load_audio_device_settings(const std::filesystem::path& folder);
SecuritySettings load_security_settings_from(const std::filesystem::path& folder);
DictationSettings load_dictation_settings(const std::filesystem::path& folder);

// Process-wide audio settings ("audio" in the data directory), loaded on first use.
AudioDeviceSettings init_audio_device_settings();
AudioDeviceSettings current_audio_device_settings();
AudioDeviceSettings apply_audio_device_update(AudioDeviceSettings s, const AudioDeviceUpdate& u);
// Persists first, then publishes; an error leaves the in-memory settings as they were.
AudioDeviceSettings update_audio_device_settings(const AudioDeviceUpdate& u);

// Process-wide security settings ("security" in the data directory), loaded on first use.
SecuritySettings load_security_settings();
void set_workspace_posture(const Uuid& workspace, bool sandboxed);
WorkspacePosture current_security_posture(const Uuid& workspace);
// The posture the settings give a workspace: sandboxed when the file was damaged or the
// workspace's entry is not understood (fail closed), full access when it has no entry.
WorkspacePosture posture_of(const SecuritySettings& s, const Uuid& workspace);

const char* posture_text(WorkspacePosture p);

// Forgets the process-wide holders (tests).
void reset_settings_holders();

}  // namespace halvo::settings
