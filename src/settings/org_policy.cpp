// Organisation policy cache. The file is replaced atomically and its read-modify-write runs under
// one process-wide lock, so a store can neither tear the file nor drop another store's member.
#include "settings/org_policy.hpp"

#include <mutex>
#include <nlohmann/json.hpp>

#include "core/best_effort.hpp"
#include "core/error.hpp"
#include "core/log.hpp"
#include "paths/paths.hpp"
#include "platform/fs.hpp"
#include "session/store.hpp"
#include "shell/shell.hpp"

namespace halvo::settings {
namespace {

using json = nlohmann::json;

std::mutex slot_mu;
std::optional<std::pair<std::string, OrgPolicy>> slot;
std::mutex file_mu;

using PolicyCache = std::map<std::string, OrgPolicy>;

std::optional<PolicyCache> read_cache_file(const std::filesystem::path& file) {
    auto text = platform::read_file(file);
    if (!text) return std::nullopt;
    try {
        return rec::read<PolicyCache>(*text);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

OrgPolicy org_policy_from_json(const json& v) {
    return rec::read_value<OrgPolicy>(v);
}

std::string policy_cache_key(const session::Session& s) {
    if (auto org = session::token_org_id(s.access_token)) return "org:" + *org;
    return "user:" + s.user.id;
}

void store_policy_cache(const std::string& key, const OrgPolicy& policy) {
    {
        std::lock_guard lk(slot_mu);
        slot = std::make_pair(key, policy);
    }
    try {
        auto dir = paths::app_data_dir_or_die();
        auto file = dir / kPolicyCacheFile;
        std::lock_guard lk(file_mu);
        auto cache = read_cache_file(file);
        if (!cache) {
            if (std::filesystem::exists(file))
                log::get("halvo_lib::org_policy")
                    ->warn(
                        "org policy: {} is damaged; replacing it with this organisation's policy",
                        file.string());
            cache.emplace();
        }
        if (auto it = cache->find(key); it != cache->end() && it->second == policy) return;
        if (auto app = shell::global_app_handle()) app->emit(kPolicyChangedEvent, "null");
        (*cache)[key] = policy;
        try {
            platform::create_private_dir(dir);
        } catch (const std::exception&) {
            log_best_effort_failure("halvo_lib::org_policy", "creating the policy cache folder");
        }
        platform::write_file_atomic(file, rec::write(*cache), platform::WriteOptions{.mode = 0600});
    } catch (const std::exception& e) {
        // The slot still holds the policy for this run.
        log::get("halvo_lib::org_policy")
            ->debug("org policy: cache write failed: {}", display_chain(e));
    }
}

OrgPolicy read_policy_cache() {
    std::optional<session::Session> s;
    try {
        s = session::session_store(session::read_active_org())->load();
    } catch (const std::exception&) {
        log_best_effort_failure("halvo_lib::org_policy", "reading the active session");
    }
    {
        std::lock_guard lk(slot_mu);
        if (!s) return slot ? slot->second : OrgPolicy{};
    }
    auto key = policy_cache_key(*s);
    {
        std::lock_guard lk(slot_mu);
        if (slot && slot->first == key) return slot->second;
    }
    auto dir = paths::app_data_dir();
    if (!dir) return OrgPolicy{};
    auto cache = read_cache_file(*dir / kPolicyCacheFile);
    if (!cache) return OrgPolicy{};
    auto it = cache->find(key);
    return it == cache->end() ? OrgPolicy{} : it->second;
}

void reset_policy_slot() {
    std::lock_guard lk(slot_mu);
    slot.reset();
}

}  // namespace halvo::settings
