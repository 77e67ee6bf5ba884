// The account record of the signed-in person (the cloud's answer to GET /me), remembered for up to
// a minute per account key, and the account switches that commands read from it.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace halvo::account {

// `fetch_account`: the account record, or the cloud call's error unchanged. With a key (the
// session's account key), an answer fetched for the same key less than 60 seconds ago is given
// again without a request: the record, or a remembered failure as a new cloud error of that
// status and message. Records and cloud errors of status 429 or 500 and above are remembered;
// other failures leave the memo as it was. Without a key nothing is remembered.
nlohmann::json fetch_account(const std::optional<std::string>& key);

// `forget_cached_account`: empties the remembered answer; the next fetch asks the cloud again.
void forget_cached_account();

// The platform-administrator flag of the last record fetched with a key: that key and whether the
// record's `is_platform_admin` was the JSON value true. Nothing before the first such record.
struct PlatformAdminMemo {
    std::string key;
    bool is_platform_admin = false;
};
std::optional<PlatformAdminMemo> platform_admin_memo();

// `email_enabled`: true only when the account record's `email_enabled` is the JSON value true;
// false for any other value, a missing member and a failed fetch. Never fails.
bool email_enabled();

}  // namespace halvo::account
