// CancellationToken implementation.
#include "core/cancel.hpp"

namespace halvo {

CancellationToken::CancellationToken() : s_(std::make_shared<State>()) {}

void CancellationToken::cancel() const {
    std::vector<std::function<void()>> cbs;
    {
        std::lock_guard lk(s_->mu);
        if (s_->cancelled.exchange(true)) return;
        cbs.swap(s_->callbacks);
    }
    s_->cv.notify_all();
    for (auto& cb : cbs) cb();
}

bool CancellationToken::is_cancelled() const { return s_->cancelled.load(); }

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
    on_cancel([c] { c.cancel(); });
    return c;
}

void CancellationToken::on_cancel(std::function<void()> fn) const {
    {
        std::lock_guard lk(s_->mu);
        if (!s_->cancelled.load()) {
            s_->callbacks.push_back(std::move(fn));
            return;
        }
    }
    fn();
}

const CancellationToken& process_token() {
    // Never destroyed: detached tasks may still wait on it while the process exits.
    static const CancellationToken* token = new CancellationToken();
    return *token;
}

}  // namespace halvo
