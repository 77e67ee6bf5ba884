// Personal row placement: the Personal rows of a workspace follow the signed-in person (theirs
// claimed and revived, everybody else's parked), under one process-wide first-come Personal lock.
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "core/ids.hpp"
#include "core/locks.hpp"
#include "db/pool.hpp"
#include "records/org.hpp"

namespace halvo::spaces {

// The Personal-looking rows of `projects`: only Personal rows ever carry an owner.
inline constexpr const char* kPersonalLooking =
    "(space_kind = 'personal' or slug = 'personal' or owner_workos_user_id is not null)";
// What parking clears besides the retirement columns: the Space's open sync question.
inline constexpr const char* kClearSyncQuestion =
    "sync_question_asked_at = null, sync_question_notified_at = null, sync_question_kind = null, "
    "sync_question_kind_at = null";

// `personal_lock`: waits (first come, first served) for the one Personal lock of the process and
// holds it while the guard lives. Not re-entrant.
using PersonalGuard = std::unique_lock<TicketLock>;
PersonalGuard personal_lock();

// `cloud_personal_uuid`: the Space record's `project_id` as a UUID; none without a record or when
// it is not one.
std::optional<Uuid> cloud_personal_uuid(const std::optional<records::Space>& space);

// `is_signed_in_person`: the signed-in WorkOS user id is exactly `person`; false when nobody is
// signed in. Throws the session store's error.
bool is_signed_in_person(const std::string& person);

// `place_personal_rows`: claim (the cloud's Personal, and on a sole-identity computer every
// Personal-looking row owned by nobody known here), park every other live Personal-looking row as
// "other-account", revive the person's parked rows. Writes nothing when `person` is no longer the
// signed-in person. Callers hold the Personal lock.
void place_personal_rows(const db::Pool& pool, const std::string& person,
                         const std::optional<records::Space>& cloud_personal,
                         const Uuid& workspace_id);

}  // namespace halvo::spaces
