// The account record fetch with its memo, the platform-administrator memo, and the switches and
// role flags read from the record.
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

nlohmann::json fetch_account(cloud::SessionAccess& access, const std::optional<std::string>& key) {
    if (!key) return cloud::cloud_json_request<nlohmann::json>(access, "GET", "/me");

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
        record = cloud::cloud_json_request<nlohmann::json>(access, "GET", "/me");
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

void clear_account_memos() {
    forget_cached_account();
    auto& memo = admin_memo();
    std::lock_guard lk(memo.mu);
    memo.value.reset();
}

std::optional<PlatformAdminMemo> platform_admin_memo() {
    auto& memo = admin_memo();
    std::lock_guard lk(memo.mu);
    return memo.value;
}

bool account_is_platform_admin(cloud::SessionAccess& access) {
    auto key = cloud::current_scope_key(access);
    if (!key) return false;
    auto memo = platform_admin_memo();
    return memo && memo->key == *key && memo->is_platform_admin;
}

std::optional<nlohmann::json> current_account_record(cloud::SessionAccess& access) {
    try {
        return fetch_account(access, cloud::current_scope_key(access));
    } catch (const std::exception&) {
        // Every reader of the record has its own fallback; the failure itself is not theirs to
        // report.
        return std::nullopt;
    }
}

bool email_enabled(cloud::SessionAccess& access) {
    auto record = current_account_record(access);
    return record && is_json_true(*record, "email_enabled");
}

bool calendar_enabled(cloud::SessionAccess& access) {
    auto record = current_account_record(access);
    return record && is_json_true(*record, "calendar_enabled");
}

std::optional<nlohmann::json> account_quota(cloud::SessionAccess& access) {
    auto record = current_account_record(access);
    if (!record || !record->is_object()) return std::nullopt;
    auto it = record->find("quota");
    if (it == record->end() || it->is_null()) return std::nullopt;
    return *it;
}

bool is_org_admin(cloud::SessionAccess& access) {
    auto record = current_account_record(access);
    return record && is_json_true(*record, "is_org_admin");
}

bool is_org_owner(cloud::SessionAccess& access) {
    // A record that says nothing of ownership leaves the owner's rights in place, as the cloud
    // expects; a record that cannot be had grants nothing.
    auto record = current_account_record(access);
    if (!record || !record->is_object()) return false;
    auto it = record->find("is_org_owner");
    return it == record->end() || !it->is_boolean() || it->get<bool>();
}

void forget_account_caches() {
    {
        auto& memo = admin_memo();
        std::lock_guard lk(memo.mu);
        memo.value.reset();
    }
    forget_cached_account();
}

}  // namespace halvo::account
