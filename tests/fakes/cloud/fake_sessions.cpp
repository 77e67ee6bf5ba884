// The fake session access and the instant clock.
#include "fakes/cloud/fake_sessions.hpp"

#include "core/error.hpp"
#include "core/text.hpp"

namespace halvo::fakes {

void FakeSessions::store(std::optional<std::string> org, cloud::SessionView session) {
    std::lock_guard lk(mu_);
    sessions_[std::move(org)] = std::move(session);
}

void FakeSessions::forget(std::optional<std::string> org) {
    std::lock_guard lk(mu_);
    sessions_.erase(org);
}

void FakeSessions::fail_loads(std::optional<std::string> error) {
    std::lock_guard lk(mu_);
    load_error_ = std::move(error);
}

void FakeSessions::on_refresh(RefreshFn fn) {
    std::lock_guard lk(mu_);
    refresh_ = std::move(fn);
}

std::optional<cloud::SessionView> FakeSessions::load(const std::optional<std::string>& org) {
    std::lock_guard lk(mu_);
    ++loads_;
    loaded_orgs_.push_back(org);
    if (load_error_) throw Error(*load_error_);
    auto it = sessions_.find(org);
    if (it == sessions_.end()) return std::nullopt;
    return it->second;
}

std::string FakeSessions::refresh(const std::string& client_id,
                                  const std::optional<std::string>& org) {
    RefreshFn fn;
    {
        std::lock_guard lk(mu_);
        ++refreshes_;
        client_ids_.push_back(client_id);
        fn = refresh_;
    }
    if (fn) return fn(client_id, org);
    std::lock_guard lk(mu_);
    auto it = sessions_.find(org);
    if (it == sessions_.end()) throw Error("no session to refresh");
    it->second.access_token += "-refreshed";
    return it->second.access_token;
}

int FakeSessions::loads() const {
    std::lock_guard lk(mu_);
    return loads_;
}

int FakeSessions::refreshes() const {
    std::lock_guard lk(mu_);
    return refreshes_;
}

std::vector<std::string> FakeSessions::refresh_client_ids() const {
    std::lock_guard lk(mu_);
    return client_ids_;
}

std::vector<std::optional<std::string>> FakeSessions::loaded_orgs() const {
    std::lock_guard lk(mu_);
    return loaded_orgs_;
}

Clock::SysTime InstantClock::now() const {
    std::lock_guard lk(mu_);
    return SysTime(std::chrono::seconds(1'700'000'000)) +
           std::chrono::duration_cast<SysTime::duration>(offset_);
}

Clock::MonoTime InstantClock::monotonic() const {
    std::lock_guard lk(mu_);
    return start_ + offset_;
}

bool InstantClock::sleep_for(std::chrono::nanoseconds d, const CancellationToken& token) {
    std::lock_guard lk(mu_);
    if (token.is_cancelled()) return false;
    sleeps_.push_back(d);
    offset_ += d;
    return true;
}

std::vector<std::chrono::nanoseconds> InstantClock::sleeps() const {
    std::lock_guard lk(mu_);
    return sleeps_;
}

}  // namespace halvo::fakes
