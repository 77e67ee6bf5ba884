// Test stand-ins around the cloud client: a session access with stored sessions per organisation
// scope and a scripted refresh, and a clock whose sleeps return at once and are recorded.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cloud/session.hpp"
#include "core/clock.hpp"

namespace halvo::fakes {

class FakeSessions : public cloud::SessionAccess {
  public:
    // A session stored for the scope (nothing: the unscoped store).
    void store(std::optional<std::string> org, cloud::SessionView session);
    void forget(std::optional<std::string> org);
    // Loads throw this error text (a store failure) while set.
    void fail_loads(std::optional<std::string> error);
    // What a refresh does: by default it stores and returns "<old token>-refreshed".
    using RefreshFn = std::function<std::string(const std::string& client_id,
                                                const std::optional<std::string>& org)>;
    void on_refresh(RefreshFn fn);

    std::optional<cloud::SessionView> load(const std::optional<std::string>& org) override;
    std::string refresh(const std::string& client_id,
                        const std::optional<std::string>& org) override;

    int loads() const;
    int refreshes() const;
    std::vector<std::string> refresh_client_ids() const;
    std::vector<std::optional<std::string>> loaded_orgs() const;

  private:
    mutable std::mutex mu_;
    std::map<std::optional<std::string>, cloud::SessionView> sessions_;
    std::optional<std::string> load_error_;
    RefreshFn refresh_;
    int loads_ = 0;
    int refreshes_ = 0;
    std::vector<std::string> client_ids_;
    std::vector<std::optional<std::string>> loaded_orgs_;
};

// Sleeps return at once, move the clock by the time slept and are recorded.
class InstantClock : public Clock {
  public:
    SysTime now() const override;
    MonoTime monotonic() const override;
    bool sleep_for(std::chrono::nanoseconds d, const CancellationToken& token) override;
    std::vector<std::chrono::nanoseconds> sleeps() const;

  private:
    mutable std::mutex mu_;
    std::chrono::nanoseconds offset_{0};
    MonoTime start_ = std::chrono::steady_clock::now();
    std::vector<std::chrono::nanoseconds> sleeps_;
};

}  // namespace halvo::fakes
