// The object-storage fake on plain sockets (one thread per connection, one request each), so that
// every fault of a real store can be played exactly: 100-continue, chunked bodies both ways, a
// connection closed mid-body, a stalled body, bytes that do not match what was stored.
#include "fakes/object_store/fake_object_store.hpp"

#include <netinet/in.h>
#include <openssl/hmac.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "core/hash.hpp"
#include "core/text.hpp"

namespace halvo::fakes {
namespace fs = std::filesystem;

StoreFault StoreFault::answer(int status) {
    StoreFault f;
    f.kind = Kind::status;
    f.status = status;
    return f;
}
StoreFault StoreFault::dropped() {
    StoreFault f;
    f.kind = Kind::drop_mid_body;
    return f;
}
StoreFault StoreFault::corrupt() {
    StoreFault f;
    f.kind = Kind::wrong_bytes;
    return f;
}
StoreFault StoreFault::slowly(std::size_t piece, std::chrono::milliseconds gap) {
    StoreFault f;
    f.kind = Kind::slow;
    f.piece = std::max<std::size_t>(1, piece);
    f.gap = gap;
    return f;
}
StoreFault StoreFault::stalled(std::size_t after_bytes) {
    StoreFault f;
    f.kind = Kind::stall;
    f.piece = after_bytes;
    return f;
}

StoreFault StoreFault::held(std::size_t after_bytes) {
    StoreFault f;
    f.kind = Kind::hold;
    f.piece = after_bytes;
    return f;
}

std::optional<std::string> StoreRequest::header(const std::string& name) const {
    for (const auto& [k, v] : headers)
        if (text::ascii_lower(k) == text::ascii_lower(name)) return v;
    return std::nullopt;
}

namespace {

constexpr std::size_t kIo = 64 * 1024;

std::string hmac_hex(const std::string& key, const std::string& data) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char*>(data.data()), data.size(), out, &len);
    static const char* hex = "0123456789abcdef";
    std::string s;
    for (unsigned i = 0; i < len; ++i) {
        s += hex[out[i] >> 4];
        s += hex[out[i] & 15];
    }
    return s;
}

std::string hex_to_bytes(const std::string& hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

bool send_all(int fd, const char* data, std::size_t n) {
    while (n > 0) {
        ssize_t w = ::send(fd, data, n, MSG_NOSIGNAL);
        if (w <= 0) return false;
        data += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}
bool send_all(int fd, const std::string& s) {
    return send_all(fd, s.data(), s.size());
}

const char* reason_of(int status) {
    switch (status) {
        case 100:
            return "Continue";
        case 200:
            return "OK";
        case 400:
            return "Bad Request";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        case 503:
            return "Service Unavailable";
        default:
            return "Status";
    }
}

std::string xml_error(const std::string& code, const std::string& message) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Error><Code>" + code + "</Code><Message>" +
           message + "</Message></Error>";
}

// Reads from a connection with what was already buffered past the request head.
struct Conn {
    int fd;
    std::string buffered;
    // Up to `max` bytes; 0 at the end of the stream or on an error.
    std::size_t read(char* out, std::size_t max) {
        if (!buffered.empty()) {
            std::size_t n = std::min(max, buffered.size());
            std::memcpy(out, buffered.data(), n);
            buffered.erase(0, n);
            return n;
        }
        ssize_t r = ::recv(fd, out, max, 0);
        return r > 0 ? static_cast<std::size_t>(r) : 0;
    }
    std::optional<std::string> line() {
        std::string s;
        char c;
        while (read(&c, 1) == 1) {
            if (c == '\n') {
                if (!s.empty() && s.back() == '\r') s.pop_back();
                return s;
            }
            s += c;
            if (s.size() > 8192) return std::nullopt;
        }
        return std::nullopt;
    }
};

}  // namespace

struct FakeObjectStore::Impl {
    int listen_fd = -1;
    int port = 0;
    fs::path dir;
    std::string secret;
    std::thread acceptor;
    std::mutex mu;
    std::condition_variable cv;
    bool stopping = false;
    std::vector<std::thread> workers;
    std::vector<int> open_fds;
    std::map<std::pair<std::string, std::string>, std::deque<StoreFault>> faults;
    std::vector<StoreRequest> log;
    bool chunked = false;
    bool holding = false, released = false;
    std::atomic<std::uint64_t> tmp_counter{0};

    fs::path object(const std::string& key) const { return dir / ("obj-" + key); }

    std::string sign(const std::string& method, const std::string& key,
                     std::chrono::seconds ttl) const {
        auto expires = std::to_string(std::time(nullptr) + ttl.count());
        std::string path = "/bucket/" + key;
        return "http://127.0.0.1:" + std::to_string(port) + path + "?X-Amz-Expires=" + expires +
               "&X-Amz-Signature=" + hmac_hex(secret, method + "\n" + path + "\n" + expires);
    }

    std::optional<StoreFault> take_fault(const std::string& method, const std::string& key) {
        std::lock_guard lk(mu);
        auto it = faults.find({method, key});
        if (it == faults.end() || it->second.empty()) return std::nullopt;
        auto f = it->second.front();
        it->second.pop_front();
        return f;
    }

    // Waits `d` or until the store stops; false when it stopped.
    bool pause(std::chrono::milliseconds d) {
        std::unique_lock lk(mu);
        return !cv.wait_for(lk, d, [&] { return stopping; });
    }
    void wait_until_stopped() {
        std::unique_lock lk(mu);
        cv.wait(lk, [&] { return stopping; });
    }

    void record(StoreRequest r) {
        std::lock_guard lk(mu);
        log.push_back(std::move(r));
    }

    void respond(int fd, int status, const std::string& body,
                 const std::string& type = "application/xml",
                 const std::vector<std::string>& extra = {}) {
        std::string head = "HTTP/1.1 " + std::to_string(status) + " " + reason_of(status) + "\r\n";
        for (const auto& h : extra) head += h + "\r\n";
        head += "Content-Type: " + type + "\r\nContent-Length: " + std::to_string(body.size()) +
                "\r\nConnection: close\r\n\r\n";
        send_all(fd, head + body);
    }

    void serve(int fd);
    void serve_put(Conn& c, StoreRequest& r, const std::string& key);
    void serve_get(Conn& c, StoreRequest& r, const std::string& key);
};

void FakeObjectStore::Impl::serve(int fd) {
    Conn c{fd, {}};
    StoreRequest r;
    auto request_line = c.line();
    if (!request_line) return;
    auto parts = text::split(*request_line, ' ');
    if (parts.size() < 3) return respond(fd, 400, xml_error("BadRequest", "bad request line"));
    r.method = parts[0];
    r.target = parts[1];
    for (;;) {
        auto l = c.line();
        if (!l) return;
        if (l->empty()) break;
        auto colon = l->find(':');
        if (colon == std::string::npos) continue;
        r.headers.emplace_back(l->substr(0, colon), std::string(text::trim(l->substr(colon + 1))));
    }
    auto finish = [&](int status, const std::string& code, const std::string& message) {
        r.status = status;
        record(r);  // logged before the answer, so a client that has its answer finds it logged
        respond(fd, status, xml_error(code, message));
    };
    // The presigned URL is the only credential: its path, expiry and signature must match.
    auto q = r.target.find('?');
    std::string path = r.target.substr(0, q);
    std::map<std::string, std::string> query;
    if (q != std::string::npos)
        for (const auto& kv : text::split(r.target.substr(q + 1), '&')) {
            auto eq = kv.find('=');
            if (eq != std::string::npos) query[kv.substr(0, eq)] = kv.substr(eq + 1);
        }
    if (!text::starts_with(path, "/bucket/") || path.size() <= 8)
        return finish(404, "NoSuchBucket", "no such bucket");
    std::string key = path.substr(8);
    if (r.header("Authorization"))
        return finish(400, "InvalidArgument",
                      "Only one auth mechanism allowed; the query signature is the credential");
    auto expires = query["X-Amz-Expires"];
    bool signed_ok =
        !expires.empty() &&
        query["X-Amz-Signature"] == hmac_hex(secret, r.method + "\n" + path + "\n" + expires);
    if (!signed_ok)
        return finish(403, "SignatureDoesNotMatch", "the request signature does not match");
    if (std::strtoll(expires.c_str(), nullptr, 10) < std::time(nullptr))
        return finish(403, "AccessDenied", "Request has expired");
    if (r.method == "PUT") return serve_put(c, r, key);
    if (r.method == "GET") return serve_get(c, r, key);
    finish(400, "BadRequest", "unsupported method");
}

void FakeObjectStore::Impl::serve_put(Conn& c, StoreRequest& r, const std::string& key) {
    int fd = c.fd;
    auto fault = take_fault("PUT", key);
    auto finish = [&](int status, const std::string& body) {
        r.status = status;
        record(r);
        respond(fd, status, body);
    };
    if (fault && fault->kind == StoreFault::Kind::status)
        return finish(fault->status, xml_error("Fault", "scripted answer"));
    bool is_chunked = text::ascii_lower(r.header("Transfer-Encoding").value_or("")) == "chunked";
    auto length_text = r.header("Content-Length");
    if (!is_chunked && !length_text)
        return finish(411, xml_error("MissingContentLength", "length required"));
    std::uint64_t length = length_text ? std::strtoull(length_text->c_str(), nullptr, 10) : 0;
    if (text::ascii_lower(r.header("Expect").value_or("")) == "100-continue")
        send_all(fd, std::string("HTTP/1.1 100 Continue\r\n\r\n"));

    fs::path tmp = dir / ("put-" + std::to_string(tmp_counter++) + ".tmp");
    std::ofstream out(tmp, std::ios::binary);
    hash::Sha256 sha;
    std::vector<char> buf(kIo);
    std::uint64_t got = 0;
    std::uint64_t drop_at = fault && fault->kind == StoreFault::Kind::drop_mid_body
                                ? std::max<std::uint64_t>(1, length / 2)
                                : UINT64_MAX;
    std::size_t piece = fault && fault->kind == StoreFault::Kind::slow ? fault->piece : buf.size();
    auto take = [&](std::uint64_t want) -> bool {
        while (want > 0) {
            if (got >= drop_at) return false;
            std::size_t n =
                static_cast<std::size_t>(std::min<std::uint64_t>({want, piece, drop_at - got}));
            n = c.read(buf.data(), n);
            if (n == 0) return false;
            out.write(buf.data(), static_cast<std::streamsize>(n));
            sha.update(std::string_view(buf.data(), n));
            got += n;
            want -= n;
            if (fault && fault->kind == StoreFault::Kind::slow && !pause(fault->gap)) return false;
            if (fault && fault->kind == StoreFault::Kind::hold && got >= fault->piece) {
                std::unique_lock lk(mu);
                holding = true;
                cv.notify_all();
                cv.wait(lk, [&] { return released || stopping; });
                fault.reset();
                if (stopping) return false;
            }
        }
        return true;
    };
    bool complete = true;
    if (is_chunked) {
        for (;;) {
            auto size_line = c.line();
            if (!size_line) {
                complete = false;
                break;
            }
            auto size = std::strtoull(size_line->c_str(), nullptr, 16);
            if (size == 0) {
                while (auto trailer = c.line())
                    if (trailer->empty()) break;
                break;
            }
            if (!take(size) || !c.line()) {
                complete = false;
                break;
            }
        }
    } else {
        complete = take(length);
    }
    out.close();
    r.body_bytes = got;
    if (!complete) {
        // The peer went away, or the scripted drop: close without an answer.
        fs::remove(tmp);
        r.status = 0;
        record(r);
        return;
    }
    auto digest = sha.hex_digest();
    if (auto claimed = r.header("x-amz-checksum-sha256")) {
        if (*claimed != text::base64_encode(hex_to_bytes(digest))) {
            fs::remove(tmp);
            return finish(400, xml_error("BadDigest",
                                         "The SHA256 you specified did not match the calculated "
                                         "checksum."));
        }
    }
    std::error_code ec;
    fs::rename(tmp, object(key), ec);
    r.status = 200;
    record(r);
    respond(fd, 200, "", "application/xml", {"ETag: \"" + digest.substr(0, 32) + "\""});
}

void FakeObjectStore::Impl::serve_get(Conn& c, StoreRequest& r, const std::string& key) {
    int fd = c.fd;
    auto fault = take_fault("GET", key);
    if (fault && fault->kind == StoreFault::Kind::status) {
        r.status = fault->status;
        record(r);
        return respond(fd, fault->status, xml_error("Fault", "scripted answer"));
    }
    std::ifstream in(object(key), std::ios::binary);
    std::error_code ec;
    auto size = fs::file_size(object(key), ec);
    if (!in || ec) {
        r.status = 404;
        record(r);
        return respond(fd, 404, xml_error("NoSuchKey", "The specified key does not exist."));
    }
    bool use_chunks;
    {
        std::lock_guard lk(mu);
        use_chunks = chunked;
    }
    r.status = 200;
    record(r);
    std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n";
    head += use_chunks ? std::string("Transfer-Encoding: chunked\r\n")
                       : "Content-Length: " + std::to_string(size) + "\r\n";
    head += "Connection: close\r\n\r\n";
    if (!send_all(fd, head)) return;
    std::uint64_t stop_at = size;
    if (fault && fault->kind == StoreFault::Kind::drop_mid_body) stop_at = size / 2;
    if (fault && fault->kind == StoreFault::Kind::stall)
        stop_at = std::min<std::uint64_t>(size, fault->piece);
    std::size_t piece = fault && fault->kind == StoreFault::Kind::slow ? fault->piece : kIo;
    std::vector<char> buf(kIo);
    std::uint64_t sent = 0;
    while (sent < stop_at) {
        auto n =
            static_cast<std::size_t>(std::min<std::uint64_t>({piece, buf.size(), stop_at - sent}));
        in.read(buf.data(), static_cast<std::streamsize>(n));
        if (in.gcount() <= 0) break;
        n = static_cast<std::size_t>(in.gcount());
        if (sent == 0 && fault && fault->kind == StoreFault::Kind::wrong_bytes) buf[0] ^= 0x5a;
        bool ok = use_chunks ? send_all(fd,
                                        [&] {
                                            char len[32];
                                            std::snprintf(len, sizeof len, "%zx\r\n", n);
                                            return std::string(len);
                                        }()) &&
                                   send_all(fd, buf.data(), n) && send_all(fd, std::string("\r\n"))
                             : send_all(fd, buf.data(), n);
        if (!ok) return;
        sent += n;
        if (fault && fault->kind == StoreFault::Kind::slow && !pause(fault->gap)) return;
        if (fault && fault->kind == StoreFault::Kind::hold && sent >= fault->piece) {
            std::unique_lock lk(mu);
            holding = true;
            cv.notify_all();
            cv.wait(lk, [&] { return released || stopping; });
            fault.reset();
            if (stopping) return;
        }
    }
    if (fault && fault->kind == StoreFault::Kind::stall) return wait_until_stopped();
    if (sent < size) return;  // the scripted drop: close mid-body
    if (use_chunks) send_all(fd, std::string("0\r\n\r\n"));
}

FakeObjectStore::FakeObjectStore() : impl_(std::make_unique<Impl>()) {
    char tmpl[] = "/tmp/halvo-object-store-XXXXXX";
    if (!::mkdtemp(tmpl)) throw std::runtime_error("object store: no temporary folder");
    impl_->dir = tmpl;
    impl_->secret = hash::sha256_hex(impl_->dir.string() + std::to_string(::getpid()));
    impl_->listen_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (impl_->listen_fd < 0 ||
        ::bind(impl_->listen_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(impl_->listen_fd, 64) != 0)
        throw std::runtime_error("object store: could not listen on loopback");
    socklen_t len = sizeof addr;
    ::getsockname(impl_->listen_fd, reinterpret_cast<sockaddr*>(&addr), &len);
    impl_->port = ntohs(addr.sin_port);
    impl_->acceptor = std::thread([this] {
        for (;;) {
            {
                std::lock_guard lk(impl_->mu);
                if (impl_->stopping) return;
            }
            pollfd p{impl_->listen_fd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            int fd = ::accept4(impl_->listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            std::lock_guard lk(impl_->mu);
            impl_->open_fds.push_back(fd);
            impl_->workers.emplace_back([this, fd] {
                impl_->serve(fd);
                ::shutdown(fd, SHUT_RDWR);
                std::lock_guard lk2(impl_->mu);
                auto it = std::find(impl_->open_fds.begin(), impl_->open_fds.end(), fd);
                if (it != impl_->open_fds.end()) impl_->open_fds.erase(it);
                ::close(fd);
            });
        }
    });
}

FakeObjectStore::~FakeObjectStore() {
    stop();
    std::error_code ec;
    fs::remove_all(impl_->dir, ec);
}

void FakeObjectStore::stop() {
    std::vector<std::thread> workers;
    {
        std::lock_guard lk(impl_->mu);
        if (impl_->stopping && impl_->listen_fd < 0) return;
        impl_->stopping = true;
        // Wake readers blocked on a peer that sends nothing.
        for (int fd : impl_->open_fds) ::shutdown(fd, SHUT_RDWR);
    }
    impl_->cv.notify_all();
    if (impl_->acceptor.joinable()) impl_->acceptor.join();
    {
        std::lock_guard lk(impl_->mu);
        workers.swap(impl_->workers);
    }
    for (auto& t : workers) t.join();
    if (impl_->listen_fd >= 0) ::close(impl_->listen_fd);
    impl_->listen_fd = -1;
}

std::string FakeObjectStore::base_url() const {
    return "http://127.0.0.1:" + std::to_string(impl_->port);
}

std::string FakeObjectStore::presign_put(const std::string& key, std::chrono::seconds ttl) const {
    return impl_->sign("PUT", key, ttl);
}

std::string FakeObjectStore::presign_get(const std::string& key, std::chrono::seconds ttl) const {
    return impl_->sign("GET", key, ttl);
}

void FakeObjectStore::set_chunked(bool chunked) {
    std::lock_guard lk(impl_->mu);
    impl_->chunked = chunked;
}

void FakeObjectStore::fail_next(const std::string& method, const std::string& key,
                                StoreFault fault) {
    std::lock_guard lk(impl_->mu);
    impl_->faults[{method, key}].push_back(fault);
}

void FakeObjectStore::wait_until_held() {
    std::unique_lock lk(impl_->mu);
    impl_->cv.wait(lk, [&] { return impl_->holding || impl_->stopping; });
}

void FakeObjectStore::release() {
    std::lock_guard lk(impl_->mu);
    impl_->released = true;
    impl_->cv.notify_all();
}

bool FakeObjectStore::has(const std::string& key) const {
    return fs::is_regular_file(impl_->object(key));
}

std::optional<std::uint64_t> FakeObjectStore::size_of(const std::string& key) const {
    std::error_code ec;
    auto n = fs::file_size(impl_->object(key), ec);
    if (ec) return std::nullopt;
    return n;
}

std::optional<std::string> FakeObjectStore::bytes_of(const std::string& key) const {
    std::ifstream in(impl_->object(key), std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::filesystem::path FakeObjectStore::file_of(const std::string& key) const {
    return impl_->object(key);
}

void FakeObjectStore::put(const std::string& key, const std::string& bytes) {
    std::ofstream(impl_->object(key), std::ios::binary) << bytes;
}

void FakeObjectStore::put_file(const std::string& key, const std::filesystem::path& from) {
    fs::copy_file(from, impl_->object(key), fs::copy_options::overwrite_existing);
}

void FakeObjectStore::remove(const std::string& key) {
    std::error_code ec;
    fs::remove(impl_->object(key), ec);
}

std::vector<StoreRequest> FakeObjectStore::requests() const {
    std::lock_guard lk(impl_->mu);
    return impl_->log;
}

std::size_t FakeObjectStore::count(const std::string& method) const {
    std::lock_guard lk(impl_->mu);
    return static_cast<std::size_t>(std::count_if(
        impl_->log.begin(), impl_->log.end(), [&](const auto& r) { return r.method == method; }));
}

void FakeObjectStore::clear_log() {
    std::lock_guard lk(impl_->mu);
    impl_->log.clear();
}

}  // namespace halvo::fakes
