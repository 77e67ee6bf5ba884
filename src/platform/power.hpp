// Keep-awake: one system-required power request, held while agent work runs or the Telegram link
// asks for it. On Linux the request is a logind sleep inhibitor (through systemd-inhibit) where
// logind runs, and a recorded no-op elsewhere.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace halvo::platform {

inline constexpr const char* kKeepAwakeReason = "Kaddis is running an agent task";

// The two inputs, written by their owners just before they call KeepAwake::update().
std::atomic<std::uint64_t>& agent_work_holders();
std::atomic<bool>& telegram_keep_awake();

// What stands in for the operating system's power requests.
class PowerRequest {
  public:
    virtual ~PowerRequest() = default;
    // Starts keeping the machine awake; false when that failed.
    virtual bool set() = 0;
    // Stops; failures are ignored.
    virtual void clear() = 0;
    // Whether a set request keeps the machine awake (false for a request that is only recorded).
    virtual bool holds() const { return true; }
};
class PowerBackend {
  public:
    virtual ~PowerBackend() = default;
    // A new request, or nothing when one cannot be created.
    virtual std::unique_ptr<PowerRequest> create(const char* reason) = 0;
};

// The no-op backend of systems without logind: requests are recorded, nothing is held.
std::shared_ptr<PowerBackend> make_noop_power_backend();

// The one keep-awake request of the process: app builds one and keeps it in the application
// context; a test builds its own with its own backend.
class KeepAwake {
  public:
    // The backend given, else (none) logind when present, else the no-op, chosen at first use.
    explicit KeepAwake(std::shared_ptr<PowerBackend> backend = nullptr);
    ~KeepAwake();
    KeepAwake(const KeepAwake&) = delete;
    KeepAwake& operator=(const KeepAwake&) = delete;

    // Makes the held request match the inputs. Any thread; a call that changes nothing only takes
    // the power lock.
    void update();
    // Whether the machine is really kept awake now (the no-op backend records a request but holds
    // nothing, so it answers false).
    bool held() const;

  private:
    mutable std::mutex mu_;  // the power lock
    bool held_ = false;
    std::unique_ptr<PowerRequest> request_;
    std::shared_ptr<PowerBackend> backend_;
};

}  // namespace halvo::platform
