// Reading the deletion notice out of the account record.
#include "account/workspace_deleted.hpp"

#include <nlohmann/json.hpp>

#include "account/account.hpp"

namespace halvo::account {

std::optional<WorkspaceDeleted> read_workspace_deleted(const nlohmann::json& account_record) {
    if (!account_record.is_object()) return std::nullopt;
    auto it = account_record.find("workspace_deleted");
    if (it == account_record.end() || it->is_null()) return std::nullopt;
    try {
        return rec::read_value<WorkspaceDeleted>(*it);
    } catch (const std::exception&) {
        // A notice that does not read counts as no notice.
        return std::nullopt;
    }
}

std::optional<WorkspaceDeleted> workspace_deletion(cloud::SessionAccess& access) {
    auto record = current_account_record(access);
    if (!record) return std::nullopt;
    return read_workspace_deleted(*record);
}

}  // namespace halvo::account
