// The notice check task: rounds, the cache replacement and the kick.
#include "notices/check.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "cloud/call.hpp"
#include "cloud/session.hpp"
#include "core/error.hpp"
#include "core/log.hpp"
#include "db/array_param.hpp"
#include "db/pool.hpp"
#include "http/client.hpp"
#include "machine/machine_id.hpp"
#include "notices/receipts.hpp"
#include "shell/shell.hpp"

namespace halvo::notices {
namespace {

auto logger() {
    return log::get("halvo_lib::notices");
}

struct CheckRequest {
    std::string machine_id, os, arch, app_version, channel;
};
HALVO_RECORD(CheckRequest, HALVO_F("machine_id", machine_id), HALVO_F("os", os),
             HALVO_F("arch", arch), HALVO_F("app_version", app_version),
             HALVO_F("channel", channel))

// The platform this build runs on, as the cloud's notice targeting names platforms.
CheckRequest check_request() {
    return {machine::machine_id(), "linux", "x86_64", cloud::app_version(), "release"};
}

db::Param time_param(Timestamp t) {
    return db::Param(std::chrono::time_point_cast<std::chrono::system_clock::duration>(t));
}

}  // namespace

void NoticeKick::signal() {
    std::lock_guard lk(mu_);
    permit_ = true;
    if (waiter_) waiter_->cancel();
}

bool NoticeKick::wait(Clock& clock, std::chrono::nanoseconds d, const CancellationToken& token) {
    CancellationToken wake = token.child();
    {
        std::lock_guard lk(mu_);
        if (permit_) {
            permit_ = false;
            return true;
        }
        waiter_ = wake;
    }
    clock.sleep_for(d, wake);
    std::lock_guard lk(mu_);
    waiter_.reset();
    if (!permit_) return false;
    permit_ = false;
    return true;
}

NoticeKick& notice_check_kick() {
    static NoticeKick kick;
    return kick;
}

bool store_check_answer(const db::Pool& pool, const std::vector<WireNotice>& notices) {
    std::vector<Uuid> ids;
    ids.reserve(notices.size());
    for (const auto& n : notices) ids.push_back(n.id);
    std::vector<Uuid> before;
    pool.transaction([&](db::Transaction& c) {
        for (const auto& row : c.query("select id from server_notices_cache order by id"))
            before.push_back(row.uuid("id"));
        c.execute("delete from server_notices_cache where id <> all($1)", {db::array_literal(ids)});
        for (const auto& n : notices)
            c.execute(
                "insert into server_notices_cache (id, severity, title, body, action_label, "
                "action_url, starts_at, ends_at, fetched_at) values ($1, $2, $3, $4, $5, $6, $7, "
                "$8, now()) on conflict (id) do update set severity = excluded.severity, title = "
                "excluded.title, body = excluded.body, action_label = excluded.action_label, "
                "action_url = excluded.action_url, starts_at = excluded.starts_at, ends_at = "
                "excluded.ends_at, fetched_at = now()",
                {n.id, n.severity, n.title, n.body, n.action_label, n.action_url,
                 time_param(n.starts_at), time_param(n.ends_at)});
    });
    // The database orders uuids by their 16 bytes, as Uuid's comparison does. An id listed twice
    // is one row.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids != before;
}

void run_notice_round(cloud::SessionAccess& access, const db::Pool& pool,
                      const std::function<void()>& changed, const NoticeCheckConfig& config) {
    try {
        if (!cloud::current_org_id(access)) return;
    } catch (const std::exception&) {
        return;
    }
    std::vector<nlohmann::json> answer;
    try {
        answer = cloud::cloud_call<std::vector<nlohmann::json>>(
            access, "POST", "/notices/check", check_request(),
            cloud::CallOptions::within(config.limit));
    } catch (const http::HttpError& e) {
        if (e.abandoned()) {
            logger()->debug("notices: check did not answer within {}; next round",
                            config.limit.count() % 1000 == 0
                                ? std::to_string(config.limit.count() / 1000) + "s"
                                : std::to_string(config.limit.count()) + "ms");
            return;
        }
        logger()->debug("notices: check failed ({}); next round", display_chain(e));
        return;
    } catch (const std::exception& e) {
        logger()->debug("notices: check failed ({}); next round", display_chain(e));
        return;
    }
    try {
        if (store_check_answer(pool, read_check_answer(answer)) && changed) changed();
    } catch (const std::exception& e) {
        logger()->warn("notices: cannot store the cloud's answer: {}", display_chain(e));
    }
    ship_notice_receipts(access, pool);
}

void poll_server_notices(const shell::AppHandle& app, cloud::SessionAccess& access,
                         const db::Pool& bg_pool, Clock& clock, NoticeKick& kick,
                         const CancellationToken& token, const NoticeCheckConfig& config) {
    auto changed = [&app] { emit_notices_changed(app); };
    while (!token.is_cancelled()) {
        run_notice_round(access, bg_pool, changed, config);
        if (kick.wait(clock, config.period, token)) {
            if (!clock.sleep_for(config.after_kick, token)) return;
        }
    }
}

}  // namespace halvo::notices
