// The one-slot memo of the last account-record answer (GET "/me"), keyed by the session's scope key
// and used for up to 59 whole seconds.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json_fwd.hpp>

#include "core/error.hpp"

namespace halvo::cloud {

// A remembered failure: a CloudApiError's status and message.
struct AccountFailure {
    std::uint16_t status = 0;
    std::optional<std::string> message;
};

using AccountOutcome = std::variant<std::shared_ptr<const nlohmann::json>, AccountFailure>;

struct AccountAnswerMemo {
    struct Entry {
        std::string key;
        std::chrono::steady_clock::time_point stored_at;
        AccountOutcome outcome;
    };
    std::mutex mu;
    std::optional<Entry> slot;
};

// `account_answer_memo`: the process-wide slot.
AccountAnswerMemo& account_answer_memo();

// With memo.mu held. A hit while the entry's key is byte-for-byte the same and its age (saturating
// at zero) is under 60 seconds.
std::optional<AccountOutcome> cached_account_answer(const AccountAnswerMemo& memo,
                                                    std::string_view key,
                                                    std::chrono::steady_clock::time_point now);
// With memo.mu held; replaces the slot whole.
void store_account_answer(AccountAnswerMemo& memo, std::string key,
                          std::chrono::steady_clock::time_point now, AccountOutcome outcome);
// A remembered failure as the error the caller returns: a CloudApiError without reason or retry.
Error account_failure_error(const AccountFailure& failure);

}  // namespace halvo::cloud
