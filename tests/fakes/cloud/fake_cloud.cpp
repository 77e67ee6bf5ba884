// The fake cloud on cpp-httplib: one catch-all handler per method that logs the request and plays
// the next scripted answer for its method and target.
#include "fakes/cloud/fake_cloud.hpp"

#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <tuple>

namespace halvo::fakes {

Answer Answer::json(int status, std::string body) {
    Answer a;
    a.status = status;
    a.body = std::move(body);
    return a;
}

Answer Answer::text(int status, std::string body) {
    Answer a;
    a.status = status;
    a.body = std::move(body);
    a.content_type = "text/plain";
    return a;
}

Answer Answer::empty(int status) {
    Answer a;
    a.status = status;
    a.content_type.clear();
    return a;
}

Answer Answer::stream(int status, std::vector<std::string> chunks, std::chrono::milliseconds gap,
                      std::string content_type) {
    Answer a;
    a.status = status;
    a.chunks = std::move(chunks);
    a.gap = gap;
    a.content_type = std::move(content_type);
    return a;
}

Answer& Answer::header(std::string name, std::string value) {
    headers.emplace_back(std::move(name), std::move(value));
    return *this;
}

Answer& Answer::after(std::chrono::milliseconds d) {
    delay = d;
    return *this;
}

Answer& Answer::dropped() {
    drop = true;
    return *this;
}

std::optional<std::string> LoggedRequest::header(const std::string& name) const {
    auto lower = [](std::string s) {
        for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    for (const auto& [k, v] : headers)
        if (lower(k) == lower(name)) return v;
    return std::nullopt;
}

struct FakeCloud::Impl {
    httplib::Server server;
    std::thread thread;
    int port = 0;
    mutable std::mutex mu;
    std::condition_variable stopping_cv;
    bool stopping = false;
    std::map<std::pair<std::string, std::string>, std::deque<Answer>> scripts;
    Answer fallback = Answer::json(404, R"({"message":"no such route in the fake cloud"})");
    std::vector<LoggedRequest> log;

    std::vector<std::tuple<std::string, std::string, Handler>> handlers;

    Answer next(const LoggedRequest& req) {
        const std::string& method = req.method;
        const std::string& target = req.target;
        std::unique_lock lk(mu);
        for (const auto& key : {std::pair{method, target}, std::pair{std::string("*"), target}}) {
            auto it = scripts.find(key);
            if (it == scripts.end() || it->second.empty()) continue;
            Answer a = it->second.front();
            if (it->second.size() > 1) it->second.pop_front();
            return a;
        }
        for (const auto& [m, prefix, handler] : handlers)
            if ((m == "*" || m == method) && target.rfind(prefix, 0) == 0) {
                auto h = handler;
                lk.unlock();
                return h(req);
            }
        for (const auto& key :
             {std::pair{method, std::string("*")}, std::pair{std::string("*"), std::string("*")}}) {
            auto it = scripts.find(key);
            if (it == scripts.end() || it->second.empty()) continue;
            Answer a = it->second.front();
            if (it->second.size() > 1) it->second.pop_front();
            return a;
        }
        return fallback;
    }

    void handle(const httplib::Request& req, httplib::Response& res) {
        LoggedRequest entry;
        entry.method = req.method;
        entry.target = req.target.empty() ? req.path : req.target;
        // The server library files the peer's addresses among the headers; they were never sent.
        for (const auto& [k, v] : req.headers)
            if (k != "REMOTE_ADDR" && k != "REMOTE_PORT" && k != "LOCAL_ADDR" && k != "LOCAL_PORT")
                entry.headers.emplace_back(k, v);
        entry.body = req.body;
        entry.at = std::chrono::steady_clock::now();
        {
            std::lock_guard lk(mu);
            log.push_back(entry);
        }
        Answer a = next(entry);
        if (a.delay.count() > 0) {
            std::unique_lock lk(mu);
            stopping_cv.wait_for(lk, a.delay, [&] { return stopping; });
        }
        res.status = a.status;
        for (const auto& [k, v] : a.headers) res.set_header(k, v);
        if (a.drop) {
            // Promise a body, then fail while writing it: the client sees the connection close.
            auto size = std::max<std::size_t>(a.body.size(), 16);
            res.set_content_provider(
                size, a.content_type.empty() ? "application/octet-stream" : a.content_type.c_str(),
                [](size_t, size_t, httplib::DataSink&) { return false; });
            return;
        }
        if (!a.chunks.empty()) {
            res.set_chunked_content_provider(
                a.content_type.c_str(), [this, a](size_t, httplib::DataSink& sink) {
                    for (std::size_t i = 0; i < a.chunks.size(); ++i) {
                        if (i > 0 && a.gap.count() > 0) {
                            std::unique_lock lk(mu);
                            if (stopping_cv.wait_for(lk, a.gap, [&] { return stopping; }))
                                return false;
                        }
                        if (!sink.write(a.chunks[i].data(), a.chunks[i].size())) return false;
                    }
                    sink.done();
                    return true;
                });
            return;
        }
        if (!a.body.empty() || !a.content_type.empty())
            res.set_content(a.body, a.content_type.c_str());
    }
};

FakeCloud::FakeCloud() : impl_(std::make_unique<Impl>()) {
    auto handler = [this](const httplib::Request& req, httplib::Response& res) {
        impl_->handle(req, res);
    };
    impl_->server.Get(".*", handler);
    impl_->server.Post(".*", handler);
    impl_->server.Put(".*", handler);
    impl_->server.Patch(".*", handler);
    impl_->server.Delete(".*", handler);
    impl_->server.Options(".*", handler);
    // One request per connection: a stopping fake never waits on an idle keep-alive connection.
    impl_->server.set_keep_alive_max_count(1);
    impl_->server.new_task_queue = [] { return new httplib::ThreadPool(32); };
    impl_->port = impl_->server.bind_to_any_port("127.0.0.1");
    if (impl_->port <= 0) throw std::runtime_error("fake cloud: could not bind a loopback port");
    impl_->thread = std::thread([this] { impl_->server.listen_after_bind(); });
    while (!impl_->server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeCloud::~FakeCloud() {
    stop();
}

void FakeCloud::stop() {
    {
        std::lock_guard lk(impl_->mu);
        impl_->stopping = true;
    }
    impl_->stopping_cv.notify_all();
    impl_->server.stop();
    if (impl_->thread.joinable()) impl_->thread.join();
}

int FakeCloud::port() const {
    return impl_->port;
}

std::string FakeCloud::base_url() const {
    return "http://127.0.0.1:" + std::to_string(impl_->port);
}

void FakeCloud::script(const std::string& method, const std::string& target,
                       std::vector<Answer> answers) {
    std::lock_guard lk(impl_->mu);
    impl_->scripts[{method, target}] = std::deque<Answer>(answers.begin(), answers.end());
}

void FakeCloud::on(const std::string& method, const std::string& target, Answer answer) {
    script(method, target, {std::move(answer)});
}

void FakeCloud::handle(const std::string& method, const std::string& prefix, Handler handler) {
    std::lock_guard lk(impl_->mu);
    impl_->handlers.emplace_back(method, prefix, std::move(handler));
}

void FakeCloud::otherwise(Answer answer) {
    std::lock_guard lk(impl_->mu);
    impl_->fallback = std::move(answer);
}

std::vector<LoggedRequest> FakeCloud::requests() const {
    std::lock_guard lk(impl_->mu);
    return impl_->log;
}

std::size_t FakeCloud::count(const std::string& method, const std::string& target) const {
    std::lock_guard lk(impl_->mu);
    std::size_t n = 0;
    for (const auto& r : impl_->log)
        if ((method == "*" || r.method == method) && (target == "*" || r.target == target)) ++n;
    return n;
}

void FakeCloud::clear_log() {
    std::lock_guard lk(impl_->mu);
    impl_->log.clear();
}

std::vector<Answer> FakeCloud::unauthorized_then(Answer then, int unauthorized) {
    std::vector<Answer> out(static_cast<std::size_t>(unauthorized),
                            Answer::json(401, R"({"message":"unauthorized"})"));
    out.push_back(std::move(then));
    return out;
}

std::vector<Answer> FakeCloud::rate_limited(int times, std::optional<std::string> retry_after,
                                            Answer then) {
    std::vector<Answer> out;
    for (int i = 0; i < times; ++i) {
        auto a = Answer::json(429, R"({"message":"slow down","reason":"rate_limited"})");
        if (retry_after) a.header("Retry-After", *retry_after);
        out.push_back(std::move(a));
    }
    out.push_back(std::move(then));
    return out;
}

std::vector<Answer> FakeCloud::server_errors(int times, Answer then, int status) {
    std::vector<Answer> out(static_cast<std::size_t>(times),
                            Answer::json(status, R"({"message":"the service is down"})"));
    out.push_back(std::move(then));
    return out;
}

int FakeCloud::refused_port() {
    // Bind without listening: connections to the port are refused while the socket is held, and the
    // OS does not hand the port to anyone else meanwhile. The socket is kept for the process.
    static int fd = -1;
    static int port = 0;
    static std::once_flag once;
    std::call_once(once, [] {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
            throw std::runtime_error("fake cloud: could not reserve a loopback port");
        socklen_t len = sizeof addr;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
        port = ntohs(addr.sin_port);
    });
    return port;
}

}  // namespace halvo::fakes
