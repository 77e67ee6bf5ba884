// CancellationToken implementation: callbacks keyed by registration, run one at a time outside the
// token's lock, so a registration can be removed (or waited for) from any thread.
#include "core/cancel.hpp"

#include "core/best_effort.hpp"

namespace halvo {

CancellationToken::Registration::Registration(Registration&& o) noexcept
    : s_(std::move(o.s_)), id_(o.id_) {
    o.id_ = 0;
}

CancellationToken::Registration& CancellationToken::Registration::operator=(
    Registration&& o) noexcept {
    if (this != &o) {
        reset();
        s_ = std::move(o.s_);
        id_ = o.id_;
        o.id_ = 0;
    }
    return *this;
}

CancellationToken::Registration::~Registration() {
    reset();
}

void CancellationToken::Registration::reset() {
    if (id_ == 0) return;
    if (auto s = s_.lock()) s->deregister(id_);
    s_.reset();
    id_ = 0;
}

void CancellationToken::State::deregister(std::uint64_t id) {
    std::unique_lock lk(mu);
    if (callbacks.erase(id)) return;
    // Being run right now by cancel() on another thread: wait until it is over. On the running
    // thread itself (a callback dropping its own registration) waiting would never end.
    if (running == id && runner != std::this_thread::get_id())
        callback_done.wait(lk, [&] { return running != id; });
}

CancellationToken::CancellationToken() : s_(std::make_shared<State>()) {}

void CancellationToken::cancel() const {
    {
        std::lock_guard lk(s_->mu);
        if (s_->cancelled.exchange(true)) return;
    }
    s_->cv.notify_all();
    // One callback at a time, each taken out of the map before it runs: one that throws is logged
    // and the others still run.
    for (;;) {
        std::function<void()> fn;
        {
            std::lock_guard lk(s_->mu);
            if (s_->callbacks.empty()) break;
            auto it = s_->callbacks.begin();
            fn = std::move(it->second);
            s_->running = it->first;
            s_->runner = std::this_thread::get_id();
            s_->callbacks.erase(it);
        }
        best_effort("halvo::runtime", "a cancellation callback", fn);
        fn = nullptr;
        {
            std::lock_guard lk(s_->mu);
            s_->running = 0;
        }
        s_->callback_done.notify_all();
    }
}

bool CancellationToken::is_cancelled() const {
    return s_->cancelled.load();
}

bool CancellationToken::wait_for(std::chrono::nanoseconds d) const {
    std::unique_lock lk(s_->mu);
    return s_->cv.wait_for(lk, d, [&] { return s_->cancelled.load(); });
}

void CancellationToken::wait() const {
    std::unique_lock lk(s_->mu);
    s_->cv.wait(lk, [&] { return s_->cancelled.load(); });
}

CancellationToken CancellationToken::child() const {
    CancellationToken c;
    // The parent holds the child weakly: a child nobody holds any more is freed, and its state's
    // destructor drops this registration from the parent.
    std::weak_ptr<State> weak = c.s_;
    auto link = on_cancel([weak] {
        if (auto s = weak.lock()) CancellationToken(std::move(s)).cancel();
    });
    std::lock_guard lk(c.s_->mu);
    c.s_->parent_link = std::move(link);
    return c;
}

CancellationToken::Registration CancellationToken::on_cancel(std::function<void()> fn) const {
    {
        std::lock_guard lk(s_->mu);
        if (!s_->cancelled.load()) {
            auto id = s_->next_id++;
            s_->callbacks.emplace(id, std::move(fn));
            return Registration(s_, id);
        }
    }
    best_effort("halvo::runtime", "a cancellation callback", fn);
    return Registration();
}

std::size_t CancellationToken::registrations() const {
    std::lock_guard lk(s_->mu);
    return s_->callbacks.size();
}

const CancellationToken& process_token() {
    // Never destroyed: detached tasks may still wait on it while the process exits.
    static const CancellationToken* token = new CancellationToken();
    return *token;
}

}  // namespace halvo
