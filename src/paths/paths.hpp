// The application data directory ($XDG_DATA_HOME/ai.halvo.desktop, or the smoke-test directory's
// "app-data") and the fixed places inside it; the default and legacy workspace roots.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace halvo::paths {

inline constexpr const char* kAppIdentifier = "ai.halvo.desktop";

std::optional<std::filesystem::path> app_data_dir();
// app_data_dir() or the fatal "could not resolve the app data directory".
std::filesystem::path app_data_dir_or_die();

std::filesystem::path default_vault_root();
std::filesystem::path legacy_vault_root();
std::filesystem::path active_org_path();

std::optional<std::filesystem::path> attachment_cache_file(const std::filesystem::path& cache_dir, const std::string& group,
                                                           const std::string& name, std::optional<std::uint32_t> width);
std::optional<std::filesystem::path> attachment_cache_path(const std::string& group, const std::string& name,
                                                           std::optional<std::uint32_t> width);

enum class EngineKind { codex, claude };
const char* engine_folder_name(EngineKind kind);
const char* pinned_engine_version(EngineKind kind);
std::filesystem::path engines_root();
std::filesystem::path engines_dir(EngineKind kind, const std::string& version);
std::string pinned_engine_dir(EngineKind kind);
// Keeps the two newest installed versions of the kind; ".partial" folders and files are never touched.
void prune_engine_versions(EngineKind kind);
// Engine version order: pieces split at "." and "-" compared as numbers, then the whole texts by bytes.
int compare_engine_versions(const std::string& a, const std::string& b);

// A monitor's full bounds in physical pixels and its scale factor.
struct MonitorArea {
    double x = 0, y = 0, width = 0, height = 0, scale = 1;
};
// The saved meeting bar position ("meetings/float_position.json") when a 300 x 52 bar placed there
// lies wholly inside one monitor (in logical units); nothing otherwise.
std::optional<std::pair<double, double>> load_float_position(const std::vector<MonitorArea>& monitors);
std::optional<std::pair<double, double>> float_position_from(const std::string& json,
                                                             const std::vector<MonitorArea>& monitors);

std::filesystem::path meetings_dir();
std::filesystem::path meetings_recordings_dir();
std::filesystem::path dictation_dir();

}  // namespace halvo::paths
