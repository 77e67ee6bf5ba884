// The server runner: set-up (install, password file, initdb), start as a direct child with
// loopback-only settings, readiness from postmaster.pid, stop by fast shutdown then kill.
#include "db/server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "core/best_effort.hpp"
#include "core/error.hpp"
#include "core/ids.hpp"
#include "core/log.hpp"
#include "core/text.hpp"
#include "db/bundled.hpp"
#include "db/pool.hpp"
#include "halvo/build_settings.hpp"
#include "platform/fs.hpp"
#include "platform/proc.hpp"

namespace halvo::db {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Whether a line of a server program's output says why it failed (rather than how far it got).
bool is_cause_line(std::string_view line) {
    auto lower = text::ascii_lower(line);
    for (const char* mark : {"error", "fatal", "panic", "no space left", "could not", "cannot",
                             "permission denied", "read-only file system", "disk quota"})
        if (lower.find(mark) != std::string::npos) return true;
    return false;
}

// The lines that explain a failed server program: its error and FATAL lines first (at most 10),
// then the last of its other lines, so progress lines never push the cause out of the message.
std::string failure_lines(const std::string& text, std::size_t tail) {
    std::vector<std::string> causes, rest;
    for (auto& l : text::split(text, '\n')) {
        if (text::is_blank(l)) continue;
        auto line = std::string(text::trim_end(l));
        auto& into = is_cause_line(line) ? causes : rest;
        if (std::find(into.begin(), into.end(), line) == into.end()) into.push_back(line);
    }
    if (causes.size() > 10) causes.resize(10);
    if (rest.size() > tail) rest.erase(rest.begin(), rest.end() - static_cast<long>(tail));
    causes.insert(causes.end(), rest.begin(), rest.end());
    return text::join(causes, "\n");
}

// A version report of the server ("18.4.0"): digits separated by single dots.
bool is_version_text(std::string_view v) {
    if (v.empty() || v.front() == '.' || v.back() == '.') return false;
    int dots = 0;
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (v[i] == '.') {
            if (v[i - 1] == '.') return false;
            ++dots;
        } else if (v[i] < '0' || v[i] > '9') {
            return false;
        }
    }
    return dots >= 1 && dots <= 2;
}

// A URI component of the connection address.
std::string percent_encode(std::string_view s) {
    return text::percent_encode(s, ".");
}

// The postmaster's pid and status lines ("ready" once it accepts connections).
struct PidFile {
    std::optional<std::int32_t> pid;
    std::string status;
};
PidFile read_pid_file(const fs::path& data_dir) {
    PidFile out;
    auto t = platform::read_file(data_dir / "postmaster.pid");
    if (!t) return out;
    auto lines = text::split(*t, '\n');
    if (!lines.empty()) out.pid = text::parse_i32(text::trim(lines[0]));
    if (lines.size() >= 8) out.status = std::string(text::trim(lines[7]));
    return out;
}

}  // namespace

ServerSettings::ServerSettings()
    : archive(
          bundled_file(fs::path(build::kPgArchivePath).filename().string(), build::kPgArchivePath)),
      archive_sha256(build::kPgArchiveSha256) {}

fs::path ServerSettings::password_path() const {
    if (password_file) return *password_file;
    return data_dir.parent_path() / (data_dir.filename().string() + ".password");
}

uid_t server_namespace_uid() {
    static const uid_t uid = [] {
        passwd pw{};
        passwd* found = nullptr;
        char buf[4096];
        return ::getpwuid_r(1000, &pw, buf, sizeof buf, &found) == 0 && found ? uid_t{1000}
                                                                              : uid_t{65534};
    }();
    return uid;
}

std::string requirement_version(const std::string& requirement) {
    std::string_view v = text::trim(requirement);
    if (!v.empty() && v[0] == '=') v.remove_prefix(1);
    return std::string(text::trim(v));
}

std::uint16_t choose_free_port() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw Error(std::string("choose a port for the local server: socket: ") +
                    std::strerror(errno));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) != 0) {
        int e = errno;
        ::close(fd);
        throw Error(std::string("choose a port for the local server: bind 127.0.0.1:0: ") +
                    std::strerror(e));
    }
    ::close(fd);
    return ntohs(a.sin_port);
}

PgServer::PgServer(ServerSettings settings) : settings_(std::move(settings)) {}

PgServer::~PgServer() {
    stop();
    if (settings_.temporary) {
        std::error_code ec;
        fs::remove_all(settings_.data_dir, ec);
        fs::remove(settings_.password_path(), ec);
    }
}

std::string PgServer::version() const {
    return requirement_version(settings_.version_requirement);
}

fs::path PgServer::install_dir() const {
    return settings_.installation_dir / version();
}

void PgServer::install() {
    auto dir = install_dir();
    std::error_code ec;
    if (fs::exists(dir, ec)) {
        // A version folder without its server (an interrupted install) holds nothing of the user's.
        fs::remove_all(dir, ec);
        if (ec)
            throw Error("remove the incomplete server install " + dir.string() + ": " +
                        ec.message());
    }
    extract_server_archive(settings_.archive, settings_.archive_sha256, dir);
}

void PgServer::write_password_file_if_missing() {
    auto path = settings_.password_path();
    if (!fs::exists(path)) {
        platform::WriteOptions opt;
        opt.mode = 0600;
        opt.exclusive = true;
        auto pw = random_text(32, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
        try {
            platform::write_file_atomic(path, pw + "\n", opt);
        } catch (const Error&) {
            if (!fs::exists(path)) throw;  // lost a race with another writer: theirs is used
        }
    }
    auto text = platform::read_file(path);
    if (!text || text::is_blank(*text))
        throw Error("read the local server's password file " + path.string());
    settings_.password = std::string(text::trim(*text));
}

void PgServer::initdb() {
    auto bin = install_dir() / "bin";
    platform::ChildSpec spec;
    spec.program = bin / "initdb";
    spec.args = {"-D",          settings_.data_dir.string(),
                 "-U",          settings_.username,
                 "-A",          "scram-sha-256",
                 "-E",          "UTF8",
                 "--no-locale", "--pwfile=" + settings_.password_path().string()};
    spec.env["PGDATABASE"] = "";
    spec.env["LC_ALL"] = "C";
    spec.unprivileged_when_root = true;
    spec.unprivileged_uid = server_namespace_uid();
    auto out = platform::run(spec, settings_.timeout);
    if (out.timed_out)
        throw Error("initdb did not finish within " +
                    std::to_string(settings_.timeout.count() / 1000) + " s");
    if (out.status != 0)
        throw Error("initdb failed with exit status " + std::to_string(out.status) + ": " +
                    failure_lines(out.err + "\n" + out.out, 4));
}

void PgServer::setup() {
    auto bin = install_dir() / "bin";
    if (!fs::exists(bin / "postgres")) install();
    // The requirement the installed binaries satisfy, from their own version report (asked once
    // per install and remembered beside it).
    auto remembered = install_dir() / ".server-version";
    std::string v;
    if (auto t = platform::read_file(remembered)) v = std::string(text::trim(*t));
    // The remembered answer is only a cache: a damaged one, or one that disagrees with what this
    // build expects, is asked again of the binaries rather than blamed on the build.
    if (!is_version_text(v) || v != version()) {
        platform::ChildSpec spec;
        spec.program = bin / "postgres";
        spec.args = {"--version"};
        auto out = platform::run(spec, settings_.timeout);
        if (out.status != 0)
            throw Error("the installed server " + (bin / "postgres").string() +
                        " does not run: " + failure_lines(out.err + "\n" + out.out, 5));
        auto words = text::split(std::string(text::trim(out.out)), ' ');
        v = words.empty() ? "" : words.back();
        if (std::count(v.begin(), v.end(), '.') == 1) v += ".0";
        try {
            platform::write_file_atomic(remembered, v + "\n");
        } catch (const std::exception&) {
            log_best_effort_failure("halvo_lib::db", "remembering the installed server's version");
        }
    }
    resolved_ = "=" + v;
    if (settings_.password.empty()) write_password_file_if_missing();
    if (!fs::exists(settings_.data_dir / "PG_VERSION")) initdb();
}

void PgServer::start() {
    if (running()) return;
    std::map<std::string, std::string> config = settings_.configuration;
    // fsync and synchronous_commit keep the server's defaults (on): the index holds rows that
    // exist nowhere else, and a commit that was acknowledged must survive a kill.
    config["listen_addresses"] = kListenAddress;
    config["unix_socket_directories"] = "";
    if (settings_.port != 0) return launch(config);
    // A port we chose is free when chosen but can be taken before the server binds it (another
    // server starting at the same moment): the server then exits at once, and another port is
    // tried. A port the caller set is theirs to pick, and its failure is reported as it is.
    constexpr int kPortAttempts = 5;
    for (int attempt = 1;; ++attempt) {
        settings_.port = settings_.choose_port ? settings_.choose_port() : choose_free_port();
        // The log is appended to: only what this launch wrote says why it failed.
        auto log_path = settings_.data_dir / "start.log";
        std::error_code ec;
        std::uintmax_t before = fs::file_size(log_path, ec);
        if (ec) before = 0;
        try {
            return launch(config);
        } catch (const Error&) {
            auto log = platform::read_file(log_path).value_or("");
            log.erase(0, std::min<std::size_t>(before, log.size()));
            bool port_taken = log.find("could not bind") != std::string::npos ||
                              log.find("Address already in use") != std::string::npos;
            if (!port_taken || attempt == kPortAttempts) throw;
            log::get("halvo_lib::embedded_db")
                ->info("port {} was taken before the server bound it; choosing another",
                       settings_.port);
        }
    }
}

void PgServer::launch(const std::map<std::string, std::string>& config) {
    platform::ChildSpec spec;
    spec.program = install_dir() / "bin" / "postgres";
    spec.args = {"-D", settings_.data_dir.string(), "-p", std::to_string(settings_.port)};
    for (auto& [k, v] : config) {
        spec.args.push_back("-c");
        spec.args.push_back(k + "=" + v);
    }
    spec.env["PGDATABASE"] = "";
    spec.output_file = settings_.data_dir / "start.log";
    spec.unprivileged_when_root = true;
    spec.unprivileged_uid = server_namespace_uid();
    // When this process ends, however it ends, the server is asked for a fast shutdown rather than
    // killed: a clean stop under way at the exit finishes, and a crash of ours leaves no cluster
    // to recover. A server that hangs in it is found by the next start's sweep.
    spec.parent_death_signal = SIGINT;
    child_ = platform::spawn(spec);

    auto deadline = std::chrono::steady_clock::now() + settings_.timeout;
    auto step = 2ms;
    for (;;) {
        if (auto st = child_->try_wait()) {
            child_.reset();
            throw Error("postgres exited with status " + std::to_string(*st) +
                        " before accepting connections (see " +
                        (settings_.data_dir / "start.log").string() + ")");
        }
        auto pf = read_pid_file(settings_.data_dir);
        if (pf.pid && *pf.pid == child_->pid() && pf.status == "ready") return;
        if (std::chrono::steady_clock::now() >= deadline) {
            stop(0ms);
            throw Error("postgres did not accept connections within " +
                        std::to_string(settings_.timeout.count() / 1000) + " s");
        }
        std::this_thread::sleep_for(step);
        if (step < 20ms) step += 2ms;
    }
}

bool PgServer::stop(std::optional<std::chrono::milliseconds> limit, bool escalate) {
    if (!child_) return true;
    if (!child_->try_wait()) {
        // SIGINT asks the postmaster for a fast shutdown: clients are disconnected, a checkpoint
        // is written and the server exits.
        child_->signal(SIGINT);
        if (!child_->wait_for(limit.value_or(settings_.stop_timeout))) {
            // The exit path drops an unfinished stop rather than turning a clean shutdown into a
            // kill: the shutdown goes on, and the handle keeps the server.
            if (!escalate) return false;
            log::get("halvo_lib::embedded_db")->warn("postgres did not stop in time; killing it");
            platform::kill_process_tree(child_->pid());
            child_->signal(SIGKILL, true);
            child_->wait();
        }
    }
    child_.reset();
    return true;
}

void PgServer::check_cluster() {
    auto c =
        Connection::open(url("postgres"), std::chrono::steady_clock::now() + settings_.timeout);
    auto row = c->query_one("SELECT pg_is_in_recovery() AS r");
    if (row.boolean("r")) throw Error("the local server is still in recovery");
}

bool is_password_refusal(const std::exception& e) {
    return display_chain(e).find("password authentication failed") != std::string::npos;
}

void PgServer::reset_password() {
    stop();
    // A folder only this user can enter holds the socket and the one-start trust rule: nobody else
    // can reach the server while it trusts local connections, and it listens on no TCP port.
    std::string base = "/tmp";
    // The folder goes into a comma-separated server setting and a socket path of at most 107 bytes.
    if (auto t = std::getenv("TMPDIR");
        t && *t == '/' && std::strlen(t) < 60 && !std::strpbrk(t, ", \\'\""))
        base = t;
    std::string tmpl = base + "/halvo-pgreset-XXXXXX";
    if (!::mkdtemp(tmpl.data()))
        throw Error("create a private folder for the password reset: " +
                    std::string(std::strerror(errno)));
    const fs::path dir = tmpl;
    struct Cleanup {
        fs::path dir;
        ~Cleanup() {
            std::error_code ec;
            fs::remove_all(dir, ec);
        }
    } cleanup{dir};
    platform::WriteOptions secret;
    secret.mode = 0600;
    platform::write_file_atomic(dir / "pg_hba.conf", "local all all trust\n", secret);

    auto config = settings_.configuration;
    config["listen_addresses"] = "";
    config["unix_socket_directories"] = dir.string();
    config["hba_file"] = (dir / "pg_hba.conf").string();
    launch(config);
    try {
        auto fresh =
            random_text(32, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
        // The file first: a reset interrupted after it is simply done again at the next start.
        platform::write_file_atomic(settings_.password_path(), fresh + "\n", secret);
        auto c = Connection::open("postgres:///postgres?host=" + percent_encode(dir.string()) +
                                      "&port=" + std::to_string(settings_.port) +
                                      "&user=" + percent_encode(settings_.username),
                                  std::chrono::steady_clock::now() + settings_.timeout);
        // The password holds letters and digits only.
        c->execute("ALTER ROLE " + quote_identifier(settings_.username) + " PASSWORD '" + fresh +
                   "'");
        settings_.password = fresh;
    } catch (...) {
        stop();
        throw;
    }
    stop();
}

bool PgServer::running() {
    return child_ && !child_->try_wait();
}

std::optional<platform::ProcessId> PgServer::process() const {
    if (!child_ || child_->exited()) return std::nullopt;
    return child_->id();
}

std::string PgServer::url(const std::string& database) const {
    return "postgres://" + percent_encode(settings_.username) + ":" +
           percent_encode(settings_.password) + "@" + settings_.host + ":" +
           std::to_string(settings_.port) + "/" + percent_encode(database);
}

bool PgServer::database_exists(const std::string& name) {
    auto c =
        Connection::open(url("postgres"), std::chrono::steady_clock::now() + settings_.timeout);
    auto row = c->query_one("SELECT COUNT(*) AS n FROM pg_database WHERE datname = $1", {name});
    return row.int64("n") == 1;
}

void PgServer::create_database(const std::string& name) {
    auto c =
        Connection::open(url("postgres"), std::chrono::steady_clock::now() + settings_.timeout);
    c->execute("CREATE DATABASE " + quote_identifier(name));
}

}  // namespace halvo::db
