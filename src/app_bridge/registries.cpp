// Record-session and pending-confirmation registries of the HTML app bridge.
#include "app_bridge/registries.hpp"

namespace halvo::app_bridge {

std::string record_folder_of(std::string_view page_path) {
    auto slash = page_path.rfind('/');
    if (slash == std::string_view::npos || slash == 0) return {};
    return std::string(page_path.substr(0, slash));
}

std::string RecordSessionRegistry::start(const Uuid& project_id, std::string_view page_path) {
    std::string folder = record_folder_of(page_path);
    std::lock_guard lk(mu_);
    auto now = clock_.monotonic();
    for (auto it = sessions_.begin(); it != sessions_.end();) {
        auto age = std::chrono::duration_cast<std::chrono::seconds>(now - it->second.started_at);
        bool expired = age >= kRecordSessionLifetime;
        bool same_page = it->second.project_id == project_id && it->second.folder == folder;
        it = (expired || same_page) ? sessions_.erase(it) : std::next(it);
    }
    std::string id = Uuid::v4().hyphenated();
    sessions_.insert_or_assign(id, RecordSession{folder, now, now, {}, project_id, 0});
    return id;
}

std::optional<RecordSession> RecordSessionRegistry::take(const std::string& id) {
    std::lock_guard lk(mu_);
    auto it = sessions_.find(id);
    if (it == sessions_.end()) return std::nullopt;
    RecordSession s = std::move(it->second);
    sessions_.erase(it);
    return s;
}

bool RecordSessionRegistry::contains(const std::string& id) const {
    std::lock_guard lk(mu_);
    return sessions_.count(id) > 0;
}

std::size_t RecordSessionRegistry::size() const {
    std::lock_guard lk(mu_);
    return sessions_.size();
}

void ConfirmationRegistry::add(const std::string& request_id, ConfirmationSlot slot) {
    std::lock_guard lk(mu_);
    pending_.insert_or_assign(request_id, std::move(slot));
}

void ConfirmationRegistry::drop(const std::string& request_id) {
    std::lock_guard lk(mu_);
    pending_.erase(request_id);
}

void ConfirmationRegistry::resolve(const std::string& request_id, bool ok) {
    std::lock_guard lk(mu_);
    auto it = pending_.find(request_id);
    if (it == pending_.end()) return;
    ConfirmationSlot slot = std::move(it->second);
    pending_.erase(it);
    if (slot) slot->set(ok);
}

std::size_t ConfirmationRegistry::size() const {
    std::lock_guard lk(mu_);
    return pending_.size();
}

}  // namespace halvo::app_bridge
