// The loopback listener over cpp-httplib, the reading of callback parameters and the wait for the
// browser's redirect.
#include "auth/loopback.hpp"

#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <thread>

#include "auth/authorize.hpp"
#include "auth/settings.hpp"
#include "core/channel.hpp"
#include "core/error.hpp"

namespace halvo::auth {

struct LoopbackRequest::Shared {
    std::mutex mu;
    std::condition_variable cv;
    bool answered = false;
    int status = 204;
    std::string content_type;
    std::string body;
};

LoopbackRequest::~LoopbackRequest() {
    if (shared_) respond(204, "text/plain", "");
}

void LoopbackRequest::respond(int status, std::string content_type, std::string body) {
    if (!shared_) return;
    std::lock_guard lk(shared_->mu);
    if (shared_->answered) return;
    shared_->answered = true;
    shared_->status = status;
    shared_->content_type = std::move(content_type);
    shared_->body = std::move(body);
    shared_->cv.notify_all();
}

namespace {

// The reason the port cannot be bound, found by trying it ourselves.
std::string bind_failure_reason(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::strerror(errno);
    int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string reason = "the listener could not start";
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 1) != 0)
        reason = std::strerror(errno);
    ::close(fd);
    return reason;
}

// Each connection on a thread of its own (up to a cap, then queued): a browser opens idle
// pre-connections that hold their thread until the read time-out, and they must never make the
// real callback wait behind them.
class ConnectionThreads : public httplib::TaskQueue {
  public:
    static constexpr std::size_t kMaxThreads = 32;

    void enqueue(std::function<void()> fn) override {
        std::lock_guard lk(mu_);
        queue_.push_back(std::move(fn));
        if (idle_ > 0) {
            cv_.notify_one();
        } else if (threads_.size() < kMaxThreads && !shutdown_) {
            threads_.emplace_back([this] { run(); });
        }
    }
    void shutdown() override {
        {
            std::lock_guard lk(mu_);
            shutdown_ = true;
        }
        cv_.notify_all();
        for (auto& t : threads_) t.join();
    }

  private:
    void run() {
        std::unique_lock lk(mu_);
        for (;;) {
            ++idle_;
            cv_.wait(lk, [&] { return shutdown_ || !queue_.empty(); });
            --idle_;
            // Queued connections are still served at shutdown (each closes its own socket).
            if (queue_.empty()) return;
            auto fn = std::move(queue_.front());
            queue_.pop_front();
            lk.unlock();
            fn();
            lk.lock();
        }
    }
    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> queue_;
    std::vector<std::thread> threads_;  // joined only at shutdown, by the listening thread
    std::size_t idle_ = 0;
    bool shutdown_ = false;
};

}  // namespace

struct LoopbackListener::Impl {
    httplib::Server server;
    std::thread thread;
    int port = 0;
    rt::Channel<std::pair<std::string, std::shared_ptr<LoopbackRequest::Shared>>> queue;
    std::atomic<bool> closed{false};

    void stop() {
        if (closed.exchange(true)) return;
        queue.close();
        while (auto item = queue.try_recv()) LoopbackRequest(std::move(item->first), item->second);
        server.stop();
        if (thread.joinable()) thread.join();
    }
};

LoopbackListener::LoopbackListener(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

LoopbackListener::~LoopbackListener() {
    close();
}

std::unique_ptr<LoopbackListener> LoopbackListener::bind(int port) {
    auto impl = std::make_unique<Impl>();
    Impl* raw = impl.get();
    impl->server.new_task_queue = [] { return new ConnectionThreads(); };
    impl->server.set_keep_alive_max_count(1);
    // The library's default adds SO_REUSEPORT, which would let a second listener share the port
    // (and split the browser's requests between two sign-ins): address reuse only.
    impl->server.set_socket_options([](int sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    impl->server.set_pre_routing_handler(
        [raw](const httplib::Request& req, httplib::Response& res) {
            auto shared = std::make_shared<LoopbackRequest::Shared>();
            if (raw->closed || !raw->queue.send({req.target, shared})) {
                res.status = 204;
                return httplib::Server::HandlerResponse::Handled;
            }
            std::unique_lock lk(shared->mu);
            // The waiting side answers every request it takes; a listener closed meanwhile drops
            // it.
            shared->cv.wait_for(lk, std::chrono::seconds(30), [&] { return shared->answered; });
            res.status = shared->answered ? shared->status : 204;
            if (shared->answered && !shared->body.empty())
                res.set_content(shared->body, shared->content_type.c_str());
            return httplib::Server::HandlerResponse::Handled;
        });
    bool ok = false;
    if (port == 0) {
        int chosen = impl->server.bind_to_any_port("127.0.0.1");
        ok = chosen > 0;
        impl->port = chosen;
    } else {
        ok = impl->server.bind_to_port("127.0.0.1", port);
        impl->port = port;
    }
    if (!ok) throw Error(bind_failure_reason(port));
    impl->thread = std::thread([raw] { raw->server.listen_after_bind(); });
    // stop() only reaches a server that is running; never hand out one that could miss it.
    while (!impl->server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return std::unique_ptr<LoopbackListener>(new LoopbackListener(std::move(impl)));
}

int LoopbackListener::port() const {
    return impl_->port;
}

std::optional<LoopbackRequest> LoopbackListener::next(std::chrono::milliseconds limit) {
    if (impl_->closed) throw LoopbackClosed();
    auto item = impl_->queue.recv_for(limit);
    if (!item) {
        if (impl_->queue.closed()) throw LoopbackClosed();
        return std::nullopt;
    }
    return LoopbackRequest(std::move(item->first), std::move(item->second));
}

void LoopbackListener::close() {
    if (impl_) impl_->stop();
}

CallbackParams callback_params(const std::string& target) {
    CallbackParams p;
    // The target is read as the path and query of an address on 127.0.0.1; anything else (an
    // absolute or authority form) carries no parameters.
    if (target.empty() || target.front() != '/') return p;
    auto q = target.find('?');
    if (q == std::string::npos) return p;
    std::string_view query(target);
    query = query.substr(q + 1);
    query = query.substr(0, query.find('#'));
    while (!query.empty()) {
        auto amp = query.find('&');
        auto pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
        if (pair.empty()) continue;
        auto eq = pair.find('=');
        auto name = form_urldecode(pair.substr(0, eq));
        auto value =
            eq == std::string_view::npos ? std::string() : form_urldecode(pair.substr(eq + 1));
        if (name == "code")
            p.code = std::move(value);
        else if (name == "state")
            p.state = std::move(value);
        else if (name == "error" && !p.error)
            p.error = std::move(value);
    }
    return p;
}

std::string await_loopback_callback(std::unique_ptr<LoopbackListener> listener,
                                    const std::string& expected_state) {
    struct Closer {
        LoopbackListener* l;
        ~Closer() { l->close(); }
    } closer{listener.get()};
    using clock = std::chrono::steady_clock;
    auto deadline = clock::now() + sign_in_config().browser_wait;
    for (;;) {
        auto remaining =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
        if (remaining.count() <= 0) throw Error(kBrowserTimeoutText);
        std::optional<LoopbackRequest> req;
        try {
            req = listener->next(remaining);
        } catch (const LoopbackClosed&) {
            throw Error(kLoopbackClosedText);
        }
        if (!req) continue;
        auto p = callback_params(req->target());
        // The page says "signed in" only for a code whose state matched.
        bool state_ok = p.code && p.state && p.state->size() == expected_state.size() &&
                        *p.state == expected_state;
        bool signed_in = p.code && state_ok;
        req->respond(200, "text/html; charset=utf-8",
                     signed_in ? callback_page_html(kSignedInTitle, kSignedInBody)
                               : callback_page_html(kNotFinishedTitle, kNotFinishedBody));
        if (p.code) {
            if (!state_ok) throw Error(kInvalidStateText);
            return *p.code;
        }
        if (p.error) throw Error("Google returned an error: " + *p.error);
    }
}

}  // namespace halvo::auth
