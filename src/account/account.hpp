// The account record of the signed-in person (the cloud's answer to GET /me), remembered for up to
// a minute per account key, and the account switches and flags that commands read from it.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "cloud/session.hpp"

namespace halvo::account {

// `fetch_account`: the account record, or the cloud call's error unchanged. With a key (the
// session's account key), an answer fetched for the same key less than 60 seconds ago is given
// again without a request: the record, or a remembered failure as a new cloud error of that
// status and message. Records and cloud errors of status 429 or 500 and above are remembered;
// other failures leave the memo as it was. Without a key nothing is remembered.
nlohmann::json fetch_account(cloud::SessionAccess& access, const std::optional<std::string>& key);

// `forget_cached_account` (also `clear_account_memo`): empties the remembered answer; the next
// fetch asks the cloud again. The platform-administrator memo is kept.
void forget_cached_account();
// `clear_account_memos`: empties the remembered answer and the platform-administrator memo
// (sign-out).
void clear_account_memos();

// `forget_account_caches`: empties the platform-administrator memo, then the remembered account
// record (sign-out). Never fails.
void forget_account_caches();

// The platform-administrator flag of the last record fetched with a key: that key and whether the
// record's `is_platform_admin` was the JSON value true. Nothing before the first such record.
struct PlatformAdminMemo {
    std::string key;
    bool is_platform_admin = false;
};
std::optional<PlatformAdminMemo> platform_admin_memo();

// `account_is_platform_admin`: never asks the cloud. True only when the memo holds the current
// session's account key, byte for byte, and its flag is set.
bool account_is_platform_admin(cloud::SessionAccess& access);

// The record of the current session's account key (`active_org_id`); nothing on any failure.
std::optional<nlohmann::json> current_account_record(cloud::SessionAccess& access);

// `email_enabled`: true only when the account record's `email_enabled` is the JSON value true;
// false for any other value, a missing member and a failed fetch. Never fails.
bool email_enabled(cloud::SessionAccess& access);
// `calendar_enabled`: true only when the record's `calendar_enabled` is the JSON value true. An
// account that cannot be read keeps the calendar off. Never fails.
bool calendar_enabled(cloud::SessionAccess& access);

// `account_quota`: the record's `quota` unchanged when present and not null. Never fails.
std::optional<nlohmann::json> account_quota(cloud::SessionAccess& access);

// The organisation role flags of `billing_access`, each from its own fetch. `is_org_admin`: the
// member when it is a JSON boolean, else false. `is_org_owner`: the member when it is a JSON
// boolean, else true; but false when the record cannot be had or is not an object, so a failed
// read never grants a right.
bool is_org_admin(cloud::SessionAccess& access);
bool is_org_owner(cloud::SessionAccess& access);

}  // namespace halvo::account
