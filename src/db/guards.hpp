// Guards the start runs around the server runner: the install folder's place, the extracted
// server's archive marker, half-initialised and foreign-major data directories, the start marker.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace halvo::db {

inline constexpr const char* kServerVersion = "18.4.0";
inline constexpr const char* kArchiveMarker = ".kaddis-archive-sha256";
inline constexpr const char* kInitializedMarker = ".kaddis-initialized";
inline constexpr const char* kInitializedText =
    "Kaddis: a server started on this data directory. Never delete or move it aside.\n";

// Writes one console line ("halvo: ...") to standard error.
void console_line(const std::string& line);

// The current UTC time as "%Y%m%d-%H%M%S".
std::string utc_stamp();

// base/"pg" unless relocation is asked for and its text is not plain ASCII; then
// programdata/"Kaddis"/"pg" when that is ASCII; else base/"pg" after all.
std::filesystem::path choose_install_dir(const std::filesystem::path& base, bool require_ascii,
                                         const std::optional<std::filesystem::path>& programdata);

// Removes an extracted server whose marker is missing, unreadable or holds another digest, so
// that this build's archive is extracted again (also known as check_archive_marker). Never fails.
void check_extracted_archive(const std::filesystem::path& version_dir, const std::string& digest);
inline void check_archive_marker(const std::filesystem::path& version_dir,
                                 const std::string& digest) {
    check_extracted_archive(version_dir, digest);
}

// Writes the digest and a line feed into the marker file; errors ignored.
void write_archive_marker(const std::filesystem::path& version_dir, const std::string& digest);

// The server configuration: {"lc_messages": "C"}.
std::map<std::string, std::string> server_configuration();

// Moves a data directory that never finished its first start (no start marker, not empty, not of
// another major, held by no live server) to "pgdata.incomplete-<stamp>" beside it; returns the new
// path. Never fails.
std::optional<std::filesystem::path> move_aside_half_initialized(
    const std::filesystem::path& data_dir);

// Writes the start marker once, atomically; errors ignored. Called last, once the first start and
// its checks passed, so the marker means the cluster is complete.
void mark_data_dir_initialized(const std::filesystem::path& data_dir);

// (data directory major, build major) when PG_VERSION names another major; nothing otherwise
// (also known as data_dir_major_mismatch).
std::optional<std::pair<std::string, std::string>> check_data_dir_major(
    const std::filesystem::path& data_dir, const std::string& version);
inline std::optional<std::pair<std::string, std::string>> data_dir_major_mismatch(
    const std::filesystem::path& data_dir, const std::string& version) {
    return check_data_dir_major(data_dir, version);
}

}  // namespace halvo::db
