// Notice receipts: the guarded first-time-wins insert, the pending list and the delivery run.
#include "notices/receipts.hpp"

#include <memory>

#include <nlohmann/json.hpp>

#include "cloud/call.hpp"
#include "core/error.hpp"
#include "core/log.hpp"
#include "core/runtime.hpp"
#include "db/pool.hpp"
#include "http/client.hpp"
#include "machine/machine_id.hpp"

namespace halvo::notices {
namespace {

auto logger() {
    return log::get("halvo_lib::notices");
}

struct ReceiptBody {
    std::string machine_id;
    std::optional<OffsetTimestamp> shown_at;
    std::optional<OffsetTimestamp> acked_at;
};
HALVO_RECORD(ReceiptBody, HALVO_F("machine_id", machine_id), HALVO_F("shown_at", shown_at),
             HALVO_F("acked_at", acked_at))

std::optional<OffsetTimestamp> offset(const std::optional<Timestamp>& t) {
    if (!t) return std::nullopt;
    return OffsetTimestamp{*t};
}

db::Param time_param(const std::optional<Timestamp>& t) {
    if (!t) return db::null;
    return db::Param(std::chrono::time_point_cast<std::chrono::system_clock::duration>(*t));
}

}  // namespace

std::vector<PendingNotice> pending_notices(const db::Pool& pool) {
    std::vector<PendingNotice> out;
    for (const auto& row :
         pool.query("select c.id, c.severity, c.title, c.body, c.action_label, c.action_url, "
                    "c.starts_at, c.ends_at, r.shown_at from server_notices_cache c left join "
                    "server_notice_receipts r on r.notice_id = c.id where c.starts_at <= now() and "
                    "c.ends_at > now() order by case c.severity when 'warn' then 0 else 1 end, "
                    "c.starts_at, c.id")) {
        out.push_back(row.record<PendingNotice>());
    }
    return out;
}

void save_notice_receipt(const db::Pool& pool, const Uuid& notice_id, ReceiptColumn column) {
    // The column name is one of two constants, never text from a caller.
    static constexpr const char* kShown =
        "insert into server_notice_receipts (notice_id, shown_at, synced_at) values ($1, now(), "
        "null) on conflict (notice_id) do update set shown_at = "
        "coalesce(server_notice_receipts.shown_at, now()), synced_at = null";
    static constexpr const char* kAcked =
        "insert into server_notice_receipts (notice_id, acked_at, synced_at) values ($1, now(), "
        "null) on conflict (notice_id) do update set acked_at = "
        "coalesce(server_notice_receipts.acked_at, now()), synced_at = null";
    pool.execute(column == ReceiptColumn::shown_at ? kShown : kAcked, {notice_id});
}

void record_notice_receipt(std::shared_ptr<cloud::SessionAccess> access, const db::Pool& pool,
                           const Uuid& notice_id, ReceiptColumn column) {
    save_notice_receipt(pool, notice_id, column);
    rt::spawn("ship_notice_receipts",
              [access = std::move(access), pool] { ship_notice_receipts(*access, pool); });
}

void ship_notice_receipts(cloud::SessionAccess& access, const db::Pool& pool,
                          std::chrono::milliseconds limit) {
    std::vector<NoticeReceipt> owed;
    try {
        for (const auto& row :
             pool.query("select notice_id, shown_at, acked_at from server_notice_receipts where "
                        "synced_at is null order by notice_id"))
            owed.push_back(read_notice_receipt(row));
    } catch (const std::exception& e) {
        logger()->debug("notices: cannot read the receipts owed: {}", display_chain(e));
        return;
    }
    for (const auto& r : owed) {
        const auto id = r.notice_id.hyphenated();
        try {
            cloud::cloud_call<records::ReceiptAnswer>(
                access, "POST", "/notices/" + id + "/receipt",
                ReceiptBody{machine::machine_id(), offset(r.shown_at), offset(r.acked_at)},
                cloud::CallOptions::within(limit));
        } catch (const http::HttpError& e) {
            if (e.abandoned()) {
                logger()->debug("notices: receipt for {} timed out", id);
                return;
            }
            logger()->debug("notices: receipt for {} not delivered ({})", id, display_chain(e));
            return;
        } catch (const std::exception& e) {
            logger()->debug("notices: receipt for {} not delivered ({})", id, display_chain(e));
            return;
        }
        try {
            pool.execute(
                "update server_notice_receipts set synced_at = now() where notice_id = $1 and "
                "synced_at is null and shown_at is not distinct from $2 and acked_at is not "
                "distinct from $3",
                {r.notice_id, time_param(r.shown_at), time_param(r.acked_at)});
        } catch (const std::exception& e) {
            logger()->debug("notices: cannot mark the receipt shipped: {}", display_chain(e));
        }
    }
}

}  // namespace halvo::notices
