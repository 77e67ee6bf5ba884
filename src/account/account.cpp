// The account record fetch with its memo, and the e-mail switch.
#include "account/account.hpp"

#include <chrono>
#include <memory>
#include <mutex>

#include <nlohmann/json.hpp>

#include "cloud/account_memo.hpp"
#include "cloud/call.hpp"
#include "cloud/error.hpp"
#include "cloud/session.hpp"

namespace halvo::account {

namespace {

struct AdminMemo {
    std::mutex mu;
    std::optional<PlatformAdminMemo> value;
};

AdminMemo& admin_memo() {
    static AdminMemo memo;
    return memo;
}

// True only when the record is an object whose member is the JSON value true.
bool is_json_true(const nlohmann::json& record, const char* member) {
    if (!record.is_object()) return false;
    auto it = record.find(member);
    return it != record.end() && it->is_boolean() && it->get<bool>();
}

void remember(const std::string& key, cloud::AccountOutcome outcome) {
    auto& memo = cloud::account_answer_memo();
    std::lock_guard lk(memo.mu);
    cloud::store_account_answer(memo, key, std::chrono::steady_clock::now(), std::move(outcome));
}

}  // namespace

nlohmann::json fetch_account(const std::optional<std::string>& key) {
    if (!key) return cloud::cloud_json_request<nlohmann::json>("GET", "/me");

    std::optional<cloud::AccountOutcome> hit;
    {
        auto& memo = cloud::account_answer_memo();
        std::lock_guard lk(memo.mu);
        hit = cloud::cached_account_answer(memo, *key, std::chrono::steady_clock::now());
    }
    if (hit) {
        if (auto* failure = std::get_if<cloud::AccountFailure>(&*hit))
            throw cloud::account_failure_error(*failure);
        return *std::get<std::shared_ptr<const nlohmann::json>>(*hit);
    }

    nlohmann::json record;
    try {
        record = cloud::cloud_json_request<nlohmann::json>("GET", "/me");
    } catch (const std::exception& e) {
        if (const auto* api = cloud::cloud_api_error(e);
            api && (api->status == 429 || api->status >= 500))
            remember(*key, cloud::AccountFailure{api->status, api->message});
        throw;
    }
    remember(*key, std::make_shared<const nlohmann::json>(record));
    {
        auto& memo = admin_memo();
        std::lock_guard lk(memo.mu);
        memo.value = PlatformAdminMemo{*key, is_json_true(record, "is_platform_admin")};
    }
    return record;
}

void forget_cached_account() {
    auto& memo = cloud::account_answer_memo();
    std::lock_guard lk(memo.mu);
    memo.slot.reset();
}

std::optional<PlatformAdminMemo> platform_admin_memo() {
    auto& memo = admin_memo();
    std::lock_guard lk(memo.mu);
    return memo.value;
}

bool email_enabled() {
    try {
        return is_json_true(fetch_account(cloud::current_scope_key()), "email_enabled");
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace halvo::account
