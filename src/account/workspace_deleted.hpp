// The deletion notice of the organisation the session is scoped to (`WorkspaceDeleted`), read from
// the account record, and the commands that report it and move the user off a deleted workspace.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "cloud/session.hpp"

#include "core/record.hpp"

namespace halvo::account {

struct WorkspaceDeleted {
    std::string name;
    std::string deleted_at;
    std::optional<std::string> deleted_by_name;
    bool by_me = false;
    std::string via;
    std::optional<std::string> restorable_until;
    bool purged = false;
    bool operator==(const WorkspaceDeleted&) const = default;
};
HALVO_RECORD(WorkspaceDeleted, HALVO_F("name", name), HALVO_F("deleted_at", deleted_at),
             HALVO_F("deleted_by_name", deleted_by_name).dflt(), HALVO_F("by_me", by_me).dflt(),
             HALVO_F("via", via).dflt(), HALVO_F("restorable_until", restorable_until).dflt(),
             HALVO_F("purged", purged).dflt())

// `read_workspace_deleted`: the notice under the record's `workspace_deleted`; nothing when the
// record is not an object, the member is absent or null, or the notice does not read. Never fails.
std::optional<WorkspaceDeleted> read_workspace_deleted(const nlohmann::json& account_record);

// `workspace_deletion` (also `fetch_workspace_deleted`): the current account's notice; nothing
// when the record cannot be had. Never fails.
std::optional<WorkspaceDeleted> workspace_deletion(cloud::SessionAccess& access);

}  // namespace halvo::account
