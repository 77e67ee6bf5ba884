// The report memory is one process-wide map under a lock that is never held while the request is in
// flight: two reports of one pair at once send one request, because the first stores the pair
// before it sends.
#include "blobs/report.hpp"

#include <map>
#include <mutex>

#include "cloud/call.hpp"
#include "core/log.hpp"
#include "core/record.hpp"

namespace halvo::blobs {

struct RepairReq {
    std::string sha256;
};
HALVO_RECORD(RepairReq, HALVO_F("sha256", sha256))
struct RepairResp {
    std::string status;
};
HALVO_RECORD(RepairResp, HALVO_F("status", status))

namespace {
constexpr auto kWindow = std::chrono::seconds(600);
std::mutex memory_mu;
std::map<std::pair<std::string, std::string>, std::chrono::steady_clock::time_point>& memory() {
    static std::map<std::pair<std::string, std::string>, std::chrono::steady_clock::time_point> m;
    return m;
}
}  // namespace

void blob_report(cloud::SessionAccess& access, const Uuid& space, const std::string& sha256,
                 std::chrono::steady_clock::time_point now) {
    auto key = std::pair{space.hyphenated(), sha256};
    {
        std::lock_guard lk(memory_mu);
        auto& m = memory();
        for (auto it = m.begin(); it != m.end();) {
            auto age = now > it->second ? now - it->second : std::chrono::steady_clock::duration{};
            if (std::chrono::duration_cast<std::chrono::seconds>(age) >= kWindow)
                it = m.erase(it);
            else
                ++it;
        }
        if (m.count(key)) return;
        m[key] = now;
    }
    auto log = log::get("halvo_lib::blobs");
    try {
        auto answer = cloud::cloud_call<RepairResp>(
            access, "POST", "/blobs/" + space.hyphenated() + "/repairs", RepairReq{sha256});
        log->warn("blob repair: reported {} in {}: {}", sha256, space.hyphenated(), answer.status);
    } catch (const std::exception& e) {
        std::lock_guard lk(memory_mu);
        memory().erase(key);
        log->warn("blob repair: report of {} in {} failed: {}", sha256, space.hyphenated(),
                  display_chain(e));
    }
}

void forget_blob_reports() {
    std::lock_guard lk(memory_mu);
    memory().clear();
}

}  // namespace halvo::blobs
