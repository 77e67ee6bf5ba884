// The organisation policy refresh from the account record.
#include "account/policy.hpp"

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "account/account.hpp"
#include "core/error.hpp"
#include "core/log.hpp"
#include "session/session.hpp"
#include "session/store.hpp"
#include "settings/org_policy.hpp"

namespace halvo::account {

void fetch_org_policy(cloud::SessionAccess& access) {
    std::optional<std::string> key;
    try {
        auto session = session::session_store(session::read_active_org())->load();
        if (!session) return;
        key = settings::policy_cache_key(*session);
    } catch (const std::exception& e) {
        // Without a key the record is fetched past the memo and nothing is stored.
        log::get("halvo_lib")->debug("org policy: session unreadable: {}", display_chain(e));
    }
    nlohmann::json record;
    try {
        record = fetch_account(access, key);
    } catch (const std::exception&) {
        return;
    }
    if (!key) return;
    if (!record.is_object()) {
        log::get("halvo_lib")
            ->warn(
                "org policy: the account record for {} is not an object; keeping the cached "
                "policy",
                *key);
        return;
    }
    settings::OrgPolicy policy;
    auto it = record.find("policy");
    if (it != record.end() && !it->is_null()) {
        try {
            policy = settings::org_policy_from_json(*it);
        } catch (const std::exception& e) {
            log::get("halvo_lib")
                ->warn(
                    "org policy: the cloud's policy for {} does not read ({}); keeping the "
                    "cached policy",
                    *key, display_chain(e));
            return;
        }
    }
    settings::store_policy_cache(*key, policy);
}

}  // namespace halvo::account
