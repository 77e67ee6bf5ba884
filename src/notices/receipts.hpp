// The notices to show, this machine's receipts of what it showed and closed, and their delivery to
// the cloud (a receipt made offline stays owed until a later run delivers it).
#pragma once

#include <chrono>
#include <memory>
#include <vector>

#include "cloud/session.hpp"
#include "core/ids.hpp"
#include "notices/notices.hpp"

namespace halvo::db {
class Pool;
}

namespace halvo::notices {

// `pending_notices`: the cached notices whose window holds the database's present time, "warn"
// first, then by start and id, each with its first shown time. Throws the database error.
std::vector<PendingNotice> pending_notices(const db::Pool& pool);

// Which time a receipt records: a fixed choice of the calling command, never text from outside.
enum class ReceiptColumn { shown_at, acked_at };

// Sets the column to now unless already set (the first time wins) and makes the receipt owed
// again. Throws the database error.
void save_notice_receipt(const db::Pool& pool, const Uuid& notice_id, ReceiptColumn column);

// `record_notice_receipt`: `save_notice_receipt`, then a detached delivery run on the same pool.
// Throws the database error (and then starts nothing).
void record_notice_receipt(std::shared_ptr<cloud::SessionAccess> access, const db::Pool& pool,
                           const Uuid& notice_id, ReceiptColumn column);

// `ship_notice_receipts`: delivers the owed receipts in id order, each within `limit`; stops at
// the first that is not delivered; marks a receipt delivered only when its row still holds what
// was sent. Never fails (every problem is a debug line).
void ship_notice_receipts(cloud::SessionAccess& access, const db::Pool& pool,
                          std::chrono::milliseconds limit = std::chrono::seconds(10));

}  // namespace halvo::notices
