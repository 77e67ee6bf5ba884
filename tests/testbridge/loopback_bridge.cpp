// The loopback bridge's small HTTP/1.1 server (keep-alive, one thread per connection) and its
// WebSocket event stream (server side of RFC 6455: text frames out, close and ping in).
#include "testbridge/loopback_bridge.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/sha.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "app/startup.hpp"
#include "assets/asset_store.hpp"
#include "assets/serve.hpp"
#include "context/app_context.hpp"
#include "core/error.hpp"
#include "core/ids.hpp"
#include "core/log.hpp"
#include "core/percent.hpp"
#include "core/text.hpp"
#include "db/app_state.hpp"
#include "platform/fs.hpp"
#include "watcher/runtime.hpp"
#include "webcontext/config.hpp"

namespace halvo::testbridge {
namespace {

constexpr std::size_t kMaxHead = 64 * 1024;
constexpr std::size_t kMaxBody = 64 * 1024 * 1024;

bool send_all(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

struct Request {
    std::string method, target;
    std::map<std::string, std::string> headers;  // lower-case names
    std::string body;
};

// Reads one request from the connection (with what is left over from the previous one).
std::optional<Request> read_request(int fd, std::string& buf) {
    std::size_t head_end;
    while ((head_end = buf.find("\r\n\r\n")) == std::string::npos) {
        if (buf.size() > kMaxHead) return std::nullopt;
        char tmp[8192];
        ssize_t n = ::recv(fd, tmp, sizeof tmp, 0);
        if (n <= 0) return std::nullopt;
        buf.append(tmp, static_cast<std::size_t>(n));
    }
    Request r;
    auto lines = text::split(buf.substr(0, head_end), '\n');
    if (lines.empty()) return std::nullopt;
    auto first = text::split(std::string(text::trim(lines[0])), ' ');
    if (first.size() < 2) return std::nullopt;
    r.method = first[0];
    r.target = first[1];
    for (std::size_t i = 1; i < lines.size(); ++i) {
        auto colon = lines[i].find(':');
        if (colon == std::string::npos) continue;
        r.headers[text::ascii_lower(text::trim(lines[i].substr(0, colon)))] =
            std::string(text::trim(lines[i].substr(colon + 1)));
    }
    buf.erase(0, head_end + 4);
    std::size_t length = 0;
    if (auto it = r.headers.find("content-length"); it != r.headers.end()) {
        try {
            length = std::stoul(it->second);
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    if (length > kMaxBody) return std::nullopt;
    while (buf.size() < length) {
        char tmp[65536];
        ssize_t n = ::recv(fd, tmp, sizeof tmp, 0);
        if (n <= 0) return std::nullopt;
        buf.append(tmp, static_cast<std::size_t>(n));
    }
    r.body = buf.substr(0, length);
    buf.erase(0, length);
    return r;
}

std::string response(int status, const char* reason,
                     const std::vector<std::pair<std::string, std::string>>& headers,
                     const std::string& body) {
    std::string out = "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n";
    for (auto& [k, v] : headers) out += k + ": " + v + "\r\n";
    out += "Content-Length: " + std::to_string(body.size()) + "\r\nCache-Control: no-store\r\n\r\n";
    return out + body;
}

std::string json_answer(int status, const nlohmann::json& j) {
    return response(status, status == 200 ? "OK" : "Error", {{"Content-Type", "application/json"}},
                    j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

std::string query_param(const std::string& target, const std::string& name) {
    auto q = target.find('?');
    if (q == std::string::npos) return {};
    for (auto& pair : text::split(target.substr(q + 1), '&')) {
        auto eq = pair.find('=');
        if (pair.substr(0, eq) == name)
            return eq == std::string::npos ? "" : text::percent_decode(pair.substr(eq + 1));
    }
    return {};
}

// A comparison whose time does not depend on where the texts differ.
bool same_key(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

std::string ws_frame(std::string_view payload, unsigned char opcode = 0x1) {
    std::string f;
    f.push_back(static_cast<char>(0x80 | opcode));
    if (payload.size() < 126) {
        f.push_back(static_cast<char>(payload.size()));
    } else if (payload.size() < 65536) {
        f.push_back(126);
        f.push_back(static_cast<char>(payload.size() >> 8));
        f.push_back(static_cast<char>(payload.size() & 0xff));
    } else {
        f.push_back(127);
        for (int i = 7; i >= 0; --i)
            f.push_back(static_cast<char>((payload.size() >> (8 * i)) & 0xff));
    }
    return f.append(payload);
}

// One WebSocket client: events queued by any thread, written by its own writer thread.
struct EventClient {
    int fd;
    std::string label;
    std::mutex mu;
    std::condition_variable cv;
    std::deque<std::string> queue;
    bool closed = false;

    void push(std::string frame) {
        std::lock_guard lk(mu);
        if (closed) return;
        queue.push_back(std::move(frame));
        cv.notify_one();
    }
    void close() {
        std::lock_guard lk(mu);
        closed = true;
        cv.notify_all();
    }
    void write_loop() {
        std::unique_lock lk(mu);
        while (true) {
            cv.wait(lk, [&] { return closed || !queue.empty(); });
            if (queue.empty()) return;
            auto frame = std::move(queue.front());
            queue.pop_front();
            lk.unlock();
            bool ok = send_all(fd, frame);
            lk.lock();
            if (!ok) {
                closed = true;
                return;
            }
        }
    }
};

}  // namespace

struct LoopbackBridge::Impl {
    shell::AppHandle app;
    std::string policy;
    std::string key;
    int listen_fd = -1;
    int port = 0;
    std::mutex mu;
    std::set<std::shared_ptr<EventClient>> clients;

    void broadcast(const std::string& label, const std::string& event, const std::string& payload) {
        auto parsed = nlohmann::json::parse(payload, nullptr, false);
        nlohmann::json msg = {
            {"event", event},
            {"payload", parsed.is_discarded() ? nlohmann::json(payload) : parsed}};
        auto frame = ws_frame(msg.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        std::lock_guard lk(mu);
        for (auto& c : clients)
            if (label.empty() || label == c->label) c->push(frame);
    }

    std::string invoke(const Request& r) {
        auto body = nlohmann::json::parse(r.body, nullptr, false);
        if (!body.is_object() || !body.contains("key") || !body["key"].is_string() ||
            !body.contains("cmd") || !body["cmd"].is_string())
            return json_answer(400, {{"ok", false}, {"error", "invalid invoke request"}});
        if (!same_key(body["key"].get<std::string>(), key))
            return json_answer(403, {{"ok", false}, {"error", "refused"}});
        shell::InvokeRequest req;
        req.command = body["cmd"].get<std::string>();
        req.window_label = body.contains("label") && body["label"].is_string()
                               ? body["label"].get<std::string>()
                               : "main";
        req.payload = body.contains("args") && !body["args"].is_null() ? body["args"].dump() : "{}";
        auto answer = std::make_shared<std::promise<std::pair<bool, std::string>>>();
        auto done = answer->get_future();
        app.invoke(std::move(req), shell::InvokeResponder([answer](bool ok, std::string text) {
                       try {
                           answer->set_value({ok, std::move(text)});
                       } catch (const std::future_error&) {
                       }
                   }));
        auto [ok, text] = done.get();
        if (!ok) return json_answer(200, {{"ok", false}, {"error", text}});
        auto value = nlohmann::json::parse(text, nullptr, false);
        return json_answer(
            200, {{"ok", true}, {"value", value.is_discarded() ? nlohmann::json(text) : value}});
    }

    // Starts the application's own index pass for a workspace (the watch with its start-up
    // reconcile, as the Wiki's first context call does), so that a test seeds a Space the way a
    // user's files arrive: files in the Space folder, indexed by the app.
    std::string index_workspace(const Request& r) {
        auto body = nlohmann::json::parse(r.body, nullptr, false);
        if (!body.is_object() || !body.contains("key") || !body["key"].is_string() ||
            !body.contains("workspaceId") || !body["workspaceId"].is_string())
            return json_answer(400, {{"ok", false}, {"error", "invalid index request"}});
        if (!same_key(body["key"].get<std::string>(), key))
            return json_answer(403, {{"ok", false}, {"error", "refused"}});
        auto workspace = Uuid::parse(body["workspaceId"].get<std::string>());
        auto ctx = context::of(app);
        auto index = ctx ? ctx->index.get() : nullptr;
        if (!workspace || !index)
            return json_answer(200, {{"ok", false}, {"error", "no workspace or no index yet"}});
        db::Pool pool = index->pool;
        if (auto bg = ctx->background.get()) pool = bg->pool;
        watcher::ensure_workspace_watcher(app, pool, *workspace);
        return json_answer(200, {{"ok", true}});
    }

    std::string asset(const Request& r) {
        std::string path = r.target.substr(4);  // after "/app"
        if (auto q = path.find_first_of("?#"); q != std::string::npos) path.resize(q);
        auto a = assets::serve_asset(assets::AssetStore::embedded(), path, policy);
        if (!a)
            return response(404, "Not Found", {{"Content-Type", "text/plain"}}, "asset not found");
        std::vector<std::pair<std::string, std::string>> headers{
            {"Content-Type", a->content_type}, {"X-Content-Type-Options", "nosniff"}};
        if (a->content_security_policy)
            headers.emplace_back("Content-Security-Policy", *a->content_security_policy);
        return response(200, "OK", headers, a->body);
    }

    // Takes over the connection for the event stream; returns when the client goes.
    void events(int fd, const Request& r, std::string& buf) {
        auto ws_key = r.headers.count("sec-websocket-key") ? r.headers.at("sec-websocket-key") : "";
        if (ws_key.empty() || !same_key(query_param(r.target, "key"), key)) {
            send_all(fd, response(403, "Forbidden", {{"Content-Type", "text/plain"}}, "refused"));
            return;
        }
        std::string accept_src = ws_key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
        unsigned char digest[SHA_DIGEST_LENGTH];
        SHA1(reinterpret_cast<const unsigned char*>(accept_src.data()), accept_src.size(), digest);
        std::string accept =
            text::base64_encode(std::string_view(reinterpret_cast<char*>(digest), sizeof digest));
        if (!send_all(
                fd,
                "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                "Sec-WebSocket-Accept: " +
                    accept + "\r\n\r\n"))
            return;
        auto client = std::make_shared<EventClient>();
        client->fd = fd;
        client->label = query_param(r.target, "label");
        if (client->label.empty()) client->label = "main";
        {
            std::lock_guard lk(mu);
            clients.insert(client);
        }
        std::thread writer([client] { client->write_loop(); });
        // Reads frames until the client closes: answers pings, ignores text.
        while (true) {
            while (buf.size() < 2) {
                char tmp[4096];
                ssize_t n = ::recv(fd, tmp, sizeof tmp, 0);
                if (n <= 0) goto done;
                buf.append(tmp, static_cast<std::size_t>(n));
            }
            {
                auto b0 = static_cast<unsigned char>(buf[0]),
                     b1 = static_cast<unsigned char>(buf[1]);
                std::size_t len = b1 & 0x7f, at = 2;
                if (len == 126) len = 0, at = 4;
                if (len == 127) len = 0, at = 10;
                bool masked = b1 & 0x80;
                std::size_t need = at + (masked ? 4 : 0);
                while (buf.size() < need) {
                    char tmp[4096];
                    ssize_t n = ::recv(fd, tmp, sizeof tmp, 0);
                    if (n <= 0) goto done;
                    buf.append(tmp, static_cast<std::size_t>(n));
                }
                if ((b1 & 0x7f) >= 126)
                    for (std::size_t i = 2; i < at; ++i)
                        len = (len << 8) | static_cast<unsigned char>(buf[i]);
                if (len > kMaxHead) goto done;
                while (buf.size() < need + len) {
                    char tmp[4096];
                    ssize_t n = ::recv(fd, tmp, sizeof tmp, 0);
                    if (n <= 0) goto done;
                    buf.append(tmp, static_cast<std::size_t>(n));
                }
                std::string payload = buf.substr(need, len);
                if (masked)
                    for (std::size_t i = 0; i < payload.size(); ++i) payload[i] ^= buf[at + i % 4];
                buf.erase(0, need + len);
                unsigned opcode = b0 & 0x0f;
                if (opcode == 0x8) {
                    client->push(ws_frame("", 0x8));
                    goto done;
                }
                if (opcode == 0x9) client->push(ws_frame(payload, 0xA));
            }
        }
    done : {
        std::lock_guard lk(mu);
        clients.erase(client);
    }
        client->close();
        writer.join();
    }

    void serve(int fd) {
        std::string buf;
        while (auto r = read_request(fd, buf)) {
            std::string path = r->target.substr(0, r->target.find('?'));
            if (r->method == "POST" && path == "/invoke") {
                if (!send_all(fd, invoke(*r))) break;
            } else if (r->method == "POST" && path == "/index-workspace") {
                if (!send_all(fd, index_workspace(*r))) break;
            } else if (r->method == "GET" && path == "/events") {
                events(fd, *r, buf);
                break;
            } else if (r->method == "GET" && path == "/favicon.ico") {
                // A browser asks the origin for an icon on its own; the pages name theirs.
                if (!send_all(fd, response(204, "No Content", {}, ""))) break;
            } else if (r->method == "GET" && (path == "/app" || path.rfind("/app/", 0) == 0)) {
                if (!send_all(fd, asset(*r))) break;
            } else {
                if (!send_all(fd, response(404, "Not Found", {{"Content-Type", "text/plain"}},
                                           "not found")))
                    break;
            }
            auto conn = r->headers.find("connection");
            if (conn != r->headers.end() && text::ascii_lower(conn->second) == "close") break;
        }
        ::close(fd);
    }

    void accept_loop() {
        while (true) {
            int fd = ::accept(listen_fd, nullptr, nullptr);
            if (fd < 0) {
                if (errno == EINTR) continue;
                return;
            }
            std::thread([this, fd] { serve(fd); }).detach();
        }
    }
};

LoopbackBridge::LoopbackBridge(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

LoopbackBridge::~LoopbackBridge() {
    if (impl_->listen_fd >= 0) ::shutdown(impl_->listen_fd, SHUT_RDWR);
}

std::unique_ptr<LoopbackBridge> LoopbackBridge::start(const shell::AppHandle& app,
                                                      std::string policy) {
    auto impl = std::make_unique<Impl>();
    impl->app = app;
    impl->policy = std::move(policy);
    impl->key = random_text(40, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
    impl->listen_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (impl->listen_fd < 0) throw Error("test bridge: no socket");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (::bind(impl->listen_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(impl->listen_fd, 64) != 0)
        throw Error("test bridge: cannot listen on 127.0.0.1");
    socklen_t len = sizeof addr;
    ::getsockname(impl->listen_fd, reinterpret_cast<sockaddr*>(&addr), &len);
    impl->port = ntohs(addr.sin_port);
    auto* raw = impl.get();
    app.listen([raw](const std::string& label, const std::string& event,
                     const std::string& payload) { raw->broadcast(label, event, payload); });
    std::thread([raw] { raw->accept_loop(); }).detach();
    return std::unique_ptr<LoopbackBridge>(new LoopbackBridge(std::move(impl)));
}

std::string LoopbackBridge::url() const {
    return "http://127.0.0.1:" + std::to_string(impl_->port);
}
const std::string& LoopbackBridge::key() const {
    return impl_->key;
}

void LoopbackBridge::write_bridge_file(const std::string& path) const {
    nlohmann::json j = {{"url", url()}, {"key", key()}};
    platform::WriteOptions opt;
    opt.mode = 0600;
    platform::write_file_atomic(path, j.dump() + "\n", opt);
}

void install() {
    app::add_started_hook([](const shell::AppHandle& app) {
        const char* file = std::getenv("HALVO_TEST_BRIDGE_FILE");
        if (!file || !*file) return;
        // The pages run in a plain browser here, so they get the development policy (loopback
        // connections admitted); the bridge lives as long as the process.
        auto policy = webcontext::build_config().dev_csp;
        static std::unique_ptr<LoopbackBridge> bridge = LoopbackBridge::start(app, policy);
        std::string path = file;
        app.run_on_main([path] {
            bridge->write_bridge_file(path);
            log::get("halvo_lib")->info("test bridge: ready at {}", bridge->url());
        });
    });
}

}  // namespace halvo::testbridge
