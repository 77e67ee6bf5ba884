// Hand-over socket: wire form "<u32 code LE><u32 length LE><payload>", answered with the byte 2
// once the whole message is in (received) and the byte 1 once the primary has taken the launch. The
// socket lives in the owner-only data directory and the listener also checks the peer's user id.
#include "instance/handover.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

#include "core/error.hpp"
#include "core/log.hpp"
#include "core/text.hpp"

namespace halvo::instance {
namespace {

auto logger() {
    return log::get("halvo_lib::single_instance");
}

// A socket address for `path`. sun_path holds 108 bytes; a longer path is reached through the
// directory's descriptor under /proc/self/fd (kept open in `dir_fd` until the call is done).
struct Address {
    sockaddr_un addr{};
    socklen_t len = 0;
    int dir_fd = -1;
    ~Address() {
        if (dir_fd >= 0) ::close(dir_fd);
    }
};

bool make_address(const std::filesystem::path& path, Address& out) {
    std::string p = path.string();
    if (p.size() >= sizeof(out.addr.sun_path)) {
        out.dir_fd = ::open(path.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (out.dir_fd < 0) return false;
        p = "/proc/self/fd/" + std::to_string(out.dir_fd) + "/" + path.filename().string();
        if (p.size() >= sizeof(out.addr.sun_path)) return false;
    }
    out.addr.sun_family = AF_UNIX;
    std::memcpy(out.addr.sun_path, p.c_str(), p.size() + 1);
    out.len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + p.size() + 1);
    return true;
}

void set_timeouts(int fd, std::chrono::milliseconds t) {
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(t.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>((t.count() % 1000) * 1000);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

bool write_all(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        auto w = ::send(fd, p, n, MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

bool read_all(int fd, char* p, std::size_t n) {
    while (n > 0) {
        auto r = ::recv(fd, p, n, 0);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        p += r;
        n -= static_cast<std::size_t>(r);
    }
    return true;
}

// Reads exactly n bytes before the deadline, however the peer paces them: the time-out does not
// start again with every byte.
bool read_all_by(int fd, char* p, std::size_t n, std::chrono::steady_clock::time_point deadline) {
    while (n > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd pfd{fd, POLLIN, 0};
        int rc = ::poll(&pfd, 1, static_cast<int>(left.count()));
        if (rc < 0 && errno == EINTR) continue;
        if (rc <= 0) return false;
        auto r = ::recv(fd, p, n, MSG_DONTWAIT);
        if (r < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (r <= 0) return false;
        p += r;
        n -= static_cast<std::size_t>(r);
    }
    return true;
}

constexpr char kReceived = 2;
constexpr char kTaken = 1;

void put_u32(char* out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
std::uint32_t get_u32(const char* in) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<std::uint32_t>(static_cast<unsigned char>(in[i])) << (8 * i);
    return v;
}

}  // namespace

std::string build_launch_payload(const Launch& launch) {
    std::string out = launch.cwd;
    for (auto& a : launch.args) {
        out.push_back('\0');
        out += a;
    }
    return out;
}

std::optional<Launch> parse_launch_message(std::uint32_t code, std::string_view bytes) {
    std::vector<std::string> pieces;
    if (code == kLaunchMessage) {
        pieces = text::split(text::utf8_lossy(bytes), '\0');
    } else if (code == kLegacyLaunchMessage) {
        auto nul = bytes.find('\0');
        pieces = text::split(text::utf8_lossy(bytes.substr(0, nul)), '|');
    } else {
        return std::nullopt;
    }
    Launch l;
    if (!pieces.empty()) l.cwd = pieces.front();
    if (pieces.size() > 1) l.args.assign(pieces.begin() + 1, pieces.end());
    return l;
}

std::filesystem::path handover_socket_path(const std::filesystem::path& data_dir) {
    return data_dir / kHandoverSocket;
}

SendResult send_launch(const std::filesystem::path& socket_path, std::uint32_t code,
                       std::string_view payload, std::chrono::milliseconds timeout) {
    Address a;
    if (!make_address(socket_path, a)) return SendResult::no_primary;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return SendResult::no_primary;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a.addr), a.len) != 0) {
        ::close(fd);
        return SendResult::no_primary;
    }
    set_timeouts(fd, timeout);
    char header[8];
    put_u32(header, code);
    put_u32(header + 4, static_cast<std::uint32_t>(payload.size()));
    bool received = false;
    bool taken = false;
    if (write_all(fd, header, sizeof header) && write_all(fd, payload.data(), payload.size())) {
        char ack = 0;
        while (!taken && read_all(fd, &ack, 1)) {
            if (ack == kReceived) received = true;
            if (ack == kTaken) taken = true;
        }
    }
    ::close(fd);
    return taken ? SendResult::taken : received ? SendResult::received : SendResult::not_taken;
}

struct HandoverListener::Thread {
    std::thread t;
    std::mutex mu;
    std::condition_variable idle;
    int serving = 0;
    std::set<int> open;  // connections being served, shut down by stop()
};

std::shared_ptr<HandoverListener> HandoverListener::start(const std::filesystem::path& socket_path,
                                                          OnLaunch on_launch) {
    std::shared_ptr<HandoverListener> l(new HandoverListener());
    l->path_ = socket_path;
    l->on_launch_ = std::move(on_launch);
    Address a;
    if (!make_address(socket_path, a))
        throw Error("single-instance: socket path unusable: " + socket_path.string());
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw Error(std::string("single-instance: socket: ") + std::strerror(errno));
    // We hold the boot lock, so a socket file left here belongs to a process that is gone.
    ::unlink(socket_path.c_str());
    // Owner-only from the moment it exists (the folder is owner-only as well).
    mode_t old = ::umask(0177);
    int rc = ::bind(fd, reinterpret_cast<sockaddr*>(&a.addr), a.len);
    int err = errno;
    ::umask(old);
    if (rc != 0 || ::listen(fd, 8) != 0) {
        if (rc == 0) err = errno;
        ::close(fd);
        throw Error("single-instance: bind " + socket_path.string() + ": " + std::strerror(err));
    }
    l->listen_fd_ = fd;
    if (::pipe2(l->wake_, O_CLOEXEC) != 0) {
        ::close(fd);
        throw Error(std::string("single-instance: pipe: ") + std::strerror(errno));
    }
    l->thread_ = std::make_unique<Thread>();
    l->thread_->t = std::thread([raw = l.get()] { raw->loop(); });
    return l;
}

HandoverListener::~HandoverListener() {
    stop();
}

void HandoverListener::stop() {
    if (!thread_) return;
    char b = 1;
    [[maybe_unused]] auto n = ::write(wake_[1], &b, 1);
    if (thread_->t.joinable()) thread_->t.join();
    {
        // Clients still being served are cut off; their threads end promptly.
        std::unique_lock lk(thread_->mu);
        for (int fd : thread_->open) ::shutdown(fd, SHUT_RDWR);
        thread_->idle.wait(lk, [&] { return thread_->serving == 0; });
    }
    thread_.reset();
    ::close(listen_fd_);
    ::close(wake_[0]);
    ::close(wake_[1]);
    ::unlink(path_.c_str());
}

void HandoverListener::loop() {
    for (;;) {
        pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            logger()->error("single-instance: poll failed: {}", std::strerror(errno));
            return;
        }
        if (fds[1].revents) return;
        if (!(fds[0].revents & POLLIN)) continue;
        int conn = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (conn < 0) continue;
        {
            std::lock_guard lk(thread_->mu);
            if (thread_->serving >= kMaxHandoverClients) {
                logger()->warn("single-instance: too many launches at once; closed one unread");
                ::close(conn);
                continue;
            }
            ++thread_->serving;
            thread_->open.insert(conn);
        }
        try {
            std::thread([this, conn] { serve_and_close(conn); }).detach();
        } catch (const std::exception& e) {
            logger()->error("single-instance: could not serve a launch: {}", e.what());
            std::lock_guard lk(thread_->mu);
            thread_->open.erase(conn);
            --thread_->serving;
            ::close(conn);
        }
    }
}

void HandoverListener::serve_and_close(int conn) {
    try {
        serve(conn);
    } catch (const std::exception& e) {
        logger()->error("single-instance: handling a launch failed: {}", display_chain(e));
    }
    std::lock_guard lk(thread_->mu);
    thread_->open.erase(conn);
    ::close(conn);
    --thread_->serving;
    thread_->idle.notify_all();
}

void HandoverListener::serve(int conn) {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(conn, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::geteuid()) {
        logger()->warn("single-instance: refused a launch from another user (uid {})", cred.uid);
        return;
    }
    set_timeouts(conn, kHandoverTimeout);
    // One deadline for the whole message: a client that trickles bytes is cut off in time.
    auto deadline = std::chrono::steady_clock::now() + kHandoverTimeout;
    char header[8];
    if (!read_all_by(conn, header, sizeof header, deadline)) return;
    auto code = get_u32(header);
    auto size = get_u32(header + 4);
    if (size > kMaxLaunchPayload) {
        logger()->warn("single-instance: refused a launch message of {} bytes (limit {})", size,
                       kMaxLaunchPayload);
        return;
    }
    std::string payload(size, '\0');
    if (!read_all_by(conn, payload.data(), size, deadline)) return;
    auto launch = parse_launch_message(code, payload);
    if (!launch) return;  // other codes are ignored
    // The launch is ours now: the secondary must not park it as well.
    if (!write_all(conn, &kReceived, 1)) return;
    if (!on_launch_(*launch)) return;
    write_all(conn, &kTaken, 1);
}

}  // namespace halvo::instance
