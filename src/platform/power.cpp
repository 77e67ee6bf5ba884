// Keep-awake power request. The logind inhibitor is a `systemd-inhibit --what=sleep ... sleep
// infinity` child (spawned like every child, so it dies with us); clearing ends it.
#include "platform/power.hpp"

#include <csignal>
#include <filesystem>
#include <mutex>

#include "core/log.hpp"
#include "platform/env.hpp"
#include "platform/process.hpp"

namespace halvo::platform {
namespace {

auto logger() {
    return log::get("halvo_lib::power::imp");
}

std::optional<std::filesystem::path> find_in_path(const std::string& name) {
    auto path = env_var("PATH");
    if (!path) return std::nullopt;
    std::size_t start = 0;
    while (start <= path->size()) {
        auto end = path->find(':', start);
        auto dir = path->substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!dir.empty()) {
            std::filesystem::path p = std::filesystem::path(dir) / name;
            std::error_code ec;
            if (std::filesystem::is_regular_file(p, ec)) return p;
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return std::nullopt;
}

class InhibitorRequest : public PowerRequest {
  public:
    InhibitorRequest(std::filesystem::path tool, std::string reason)
        : tool_(std::move(tool)), reason_(std::move(reason)) {}
    ~InhibitorRequest() override { clear(); }
    bool set() override {
        ChildSpec spec;
        spec.program = tool_;
        spec.args = {"--what=sleep", "--who=Kaddis", "--why=" + reason_,
                     "--mode=block", "sleep",        "infinity"};
        spec.out = Stdio::null;
        spec.err = Stdio::null;
        try {
            child_ = std::make_unique<Child>(spawn(spec));
        } catch (const std::exception&) {
            return false;
        }
        // systemd-inhibit ends at once when logind refuses the inhibitor.
        if (child_->wait_for(std::chrono::milliseconds(150))) {
            child_.reset();
            return false;
        }
        return true;
    }
    void clear() override {
        if (!child_) return;
        child_->signal(SIGTERM, true);
        child_->wait_for(std::chrono::seconds(2));
        if (!child_->exited()) {
            child_->signal(SIGKILL, true);
            child_->wait();
        }
        child_.reset();
    }

  private:
    std::filesystem::path tool_;
    std::string reason_;
    std::unique_ptr<Child> child_;
};

class LogindBackend : public PowerBackend {
  public:
    explicit LogindBackend(std::filesystem::path tool) : tool_(std::move(tool)) {}
    std::unique_ptr<PowerRequest> create(const char* reason) override {
        return std::make_unique<InhibitorRequest>(tool_, reason);
    }

  private:
    std::filesystem::path tool_;
};

class NoopRequest : public PowerRequest {
  public:
    bool set() override { return true; }
    void clear() override {}
    bool holds() const override { return false; }
};
class NoopBackend : public PowerBackend {
  public:
    std::unique_ptr<PowerRequest> create(const char*) override {
        return std::make_unique<NoopRequest>();
    }
};

// The backend of a machine: logind when present, else the no-op.
std::shared_ptr<PowerBackend> detect_backend() {
    auto tool = find_in_path("systemd-inhibit");
    std::error_code ec;
    if (tool && std::filesystem::exists("/run/systemd/system", ec))
        return std::make_shared<LogindBackend>(*tool);
    logger()->info("power: no logind on this system; keep-awake requests are recorded only");
    return std::make_shared<NoopBackend>();
}

}  // namespace

std::atomic<std::uint64_t>& agent_work_holders() {
    static std::atomic<std::uint64_t> n{0};
    return n;
}

std::atomic<bool>& telegram_keep_awake() {
    static std::atomic<bool> b{false};
    return b;
}

KeepAwake::KeepAwake(std::shared_ptr<PowerBackend> backend) : backend_(std::move(backend)) {}

KeepAwake::~KeepAwake() {
    if (held_ && request_) request_->clear();
}

void KeepAwake::update() {
    bool wanted = agent_work_holders().load() != 0 || telegram_keep_awake().load();
    std::lock_guard lk(mu_);
    bool was_held = held_;
    held_ = false;
    if (!wanted) {
        if (was_held && request_) request_->clear();
        request_.reset();
        return;
    }
    if (was_held) {
        held_ = true;
        return;
    }
    if (!backend_) backend_ = detect_backend();
    auto req = backend_->create(kKeepAwakeReason);
    if (!req) {
        logger()->warn("power: could not create the power request");
        return;
    }
    if (!req->set()) {
        logger()->warn("power: could not keep the machine awake");
        return;
    }
    held_ = true;
    request_ = std::move(req);
}

bool KeepAwake::held() const {
    std::lock_guard lk(mu_);
    return held_ && request_ && request_->holds();
}

std::shared_ptr<PowerBackend> make_noop_power_backend() {
    return std::make_shared<NoopBackend>();
}

}  // namespace halvo::platform
