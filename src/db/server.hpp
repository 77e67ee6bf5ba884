// The server runner: installs PostgreSQL from the archive this build carries, initialises a data
// directory once, starts `postgres` as our direct child on a loopback port and stops it.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/process.hpp"

namespace halvo::db {

struct ServerSettings {
    // Exact-version requirement the prepared server must satisfy ("=18.4.0").
    std::string version_requirement = "=18.4.0";
    // Where versions are installed; the archive is extracted into its "<version>" folder.
    std::filesystem::path installation_dir;
    std::filesystem::path data_dir;
    // The superuser password lives in this owner-only file, written with a fresh random password
    // the first time (default: "<data_dir>.password" beside the data directory). The password is
    // read from it on every start, so a data directory keeps opening with the password it was
    // initialised with.
    std::optional<std::filesystem::path> password_file;
    // Filled from the password file by setup(); a caller may set it to use its own.
    std::string password;
    std::string username = "postgres";
    std::string host = "localhost";
    // 0: choose a free loopback port at start.
    std::uint16_t port = 0;
    // How a free port is chosen when `port` is 0 (default: choose_free_port). A chosen port can be
    // taken by another process before the server binds it; the start then chooses again.
    std::function<std::uint16_t()> choose_port;
    // Limit of the runner's server commands (initdb, start).
    std::chrono::milliseconds timeout{120'000};
    // How long a stop waits for the server's fast shutdown before it kills the server.
    std::chrono::milliseconds stop_timeout{30'000};
    // "-c name=value" server settings.
    std::map<std::string, std::string> configuration;
    // Throw-away: remove the data directory and password file when the handle is released.
    bool temporary = false;
    // The server archive and its SHA-256 (defaults: this build's).
    std::filesystem::path archive;
    std::string archive_sha256;

    ServerSettings();
    std::filesystem::path password_path() const;
};

// Settings that the runner always passes to the server, whatever the configuration says:
// loopback only, no Unix socket. Writes stay durable (fsync and synchronous_commit on).
inline constexpr const char* kListenAddress = "127.0.0.1";

// A handle of one server. Releasing a handle whose server runs stops that server.
class PgServer {
  public:
    explicit PgServer(ServerSettings settings);
    ~PgServer();
    PgServer(const PgServer&) = delete;
    PgServer& operator=(const PgServer&) = delete;

    // Installs the server when its version folder is missing (archive digest checked first) and
    // initialises the data directory when it holds no cluster. Throws halvo::Error.
    void setup();
    // Starts postgres and waits until it accepts connections (within the settings' limit).
    void start();
    // Fast shutdown (SIGINT), waiting up to `limit` (the settings' stop limit by default); then
    // the server's processes are killed, unless `escalate` is false: the stop is then dropped and
    // the server keeps shutting down on its own. True when no server runs afterwards. Never throws.
    bool stop(std::optional<std::chrono::milliseconds> limit = std::nullopt, bool escalate = true);
    // Connects to the maintenance database with the stored password and checks that the server
    // left recovery. Throws (DbError for a refused connection).
    void check_cluster();
    // Gives the superuser a fresh password (written to the password file first) through a start
    // that only this user can reach: no TCP listener, a Unix socket in a private 0700 folder and
    // local trust for that one start. The server is stopped before and after. Throws.
    void reset_password();

    bool running();
    const ServerSettings& settings() const { return settings_; }
    // The requirement the prepared server resolved ("=" and the version its binaries report);
    // empty before setup().
    const std::string& resolved_requirement() const { return resolved_; }
    // The folder the server is installed in ("<installation_dir>/<version>").
    std::filesystem::path install_dir() const;
    // The running postmaster's identity (pid, start time, process group).
    std::optional<platform::ProcessId> process() const;

    // "postgres://user:password@host:port/db"
    std::string url(const std::string& database) const;
    bool database_exists(const std::string& name);
    void create_database(const std::string& name);

  private:
    void launch(const std::map<std::string, std::string>& config);
    std::string version() const;
    void install();
    void initdb();
    void write_password_file_if_missing();
    ServerSettings settings_;
    std::string resolved_;
    std::optional<platform::Child> child_;
};

// Whether a connection failed because the server refused the password.
bool is_password_refusal(const std::exception& e);

// The user id the server's programs run as inside their user namespace when we run as root: 1000,
// or "nobody" (65534) on a system without a user 1000 (initdb looks its own user up).
uid_t server_namespace_uid();

// The version named by an exact requirement ("=18.4.0" -> "18.4.0").
std::string requirement_version(const std::string& requirement);

// Binds 127.0.0.1:0, reads the port the system chose and closes the socket.
std::uint16_t choose_free_port();

// Extracts the archive into `dest` after checking its SHA-256 (entries below dest only, no
// absolute paths or "..", symbolic links only to places inside dest, no devices). Throws.
void extract_server_archive(const std::filesystem::path& archive, const std::string& sha256,
                            const std::filesystem::path& dest);

}  // namespace halvo::db
