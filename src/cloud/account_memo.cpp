// The account-answer memo.
#include "cloud/account_memo.hpp"

#include <nlohmann/json.hpp>

#include "cloud/error.hpp"

namespace halvo::cloud {

AccountAnswerMemo& account_answer_memo() {
    static AccountAnswerMemo memo;
    return memo;
}

std::optional<AccountOutcome> cached_account_answer(const AccountAnswerMemo& memo,
                                                    std::string_view key,
                                                    std::chrono::steady_clock::time_point now) {
    if (!memo.slot || memo.slot->key != key) return std::nullopt;
    auto age = now > memo.slot->stored_at ? now - memo.slot->stored_at
                                          : std::chrono::steady_clock::duration::zero();
    if (age >= std::chrono::seconds(60)) return std::nullopt;
    return memo.slot->outcome;
}

void store_account_answer(AccountAnswerMemo& memo, std::string key,
                          std::chrono::steady_clock::time_point now, AccountOutcome outcome) {
    memo.slot = AccountAnswerMemo::Entry{std::move(key), now, std::move(outcome)};
}

Error account_failure_error(const AccountFailure& failure) {
    return make_cloud_api_error(
        CloudApiError{failure.status, failure.message, std::nullopt, std::nullopt});
}

}  // namespace halvo::cloud
