// The process-wide live state: flags as atomics, snapshots behind their own locks.
#include "live/live.hpp"

#include <map>
#include <mutex>

#include <nlohmann/json.hpp>

namespace halvo::live {

namespace {

std::atomic<bool> expired{false};

std::mutex presence_mu;
std::optional<std::vector<nlohmann::json>> presence;

std::mutex circles_mu;
std::map<Uuid, ActiveCircle> circles;

std::mutex nudge_mu;
UpdateNudge nudge;

}  // namespace

bool session_expired() {
    return expired.load();
}

void session_expired_event(const shell::AppHandle& app) {
    if (!expired.exchange(true) && app.valid()) app.emit("session://expired", "null");
}

void session_restored_event(const shell::AppHandle& app) {
    if (expired.exchange(false) && app.valid()) app.emit("session://restored", "null");
}

void store_presence_snapshot(std::vector<nlohmann::json> records) {
    std::lock_guard lk(presence_mu);
    presence = std::move(records);
}

void clear_presence_snapshot() {
    std::lock_guard lk(presence_mu);
    presence.reset();
}

std::optional<std::vector<nlohmann::json>> presence_list_snapshot() {
    std::lock_guard lk(presence_mu);
    return presence;
}

void replace_active_circles(std::vector<ActiveCircle> list) {
    std::lock_guard lk(circles_mu);
    circles.clear();
    for (auto& c : list) circles.insert_or_assign(c.channel_id, std::move(c));
}

void put_active_circle(ActiveCircle circle) {
    std::lock_guard lk(circles_mu);
    circles.insert_or_assign(circle.channel_id, std::move(circle));
}

void remove_active_circle(const Uuid& channel_id) {
    std::lock_guard lk(circles_mu);
    circles.erase(channel_id);
}

std::vector<ActiveCircle> active_circles_snapshot() {
    std::lock_guard lk(circles_mu);
    std::vector<ActiveCircle> out;
    out.reserve(circles.size());
    for (const auto& [_, c] : circles) out.push_back(c);
    return out;
}

std::atomic<std::uint64_t>& meeting_notice_generation() {
    static std::atomic<std::uint64_t> generation{0};
    return generation;
}

void store_update_nudge(UpdateNudge n) {
    std::lock_guard lk(nudge_mu);
    nudge = std::move(n);
}

UpdateNudge current_update_nudge() {
    std::lock_guard lk(nudge_mu);
    return nudge;
}

void reset_for_tests() {
    expired = false;
    clear_presence_snapshot();
    replace_active_circles({});
    meeting_notice_generation() = 0;
    store_update_nudge({});
}

}  // namespace halvo::live
