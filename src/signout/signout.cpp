// The sign-out sequence and the services of other subsystems it calls.
#include "signout/signout.hpp"

#include <future>
#include <mutex>

#include "account/account.hpp"
#include "agent/threads.hpp"
#include "auth/authorize.hpp"
#include "auth/org.hpp"
#include "context/app_context.hpp"
#include "core/best_effort.hpp"
#include "core/error.hpp"
#include "core/log.hpp"
#include "db/app_state.hpp"
#include "dispatch/error_text.hpp"
#include "platform/desktop.hpp"
#include "session/session.hpp"
#include "session/store.hpp"
#include "spaces/personal.hpp"
#include "spaces/placement.hpp"

namespace halvo::signout {
namespace {

// The steps the application put in its context; none set: every step is skipped.
SignOutServices services(const shell::AppHandle& app) {
    auto* ctx = context::of(app);
    if (auto s = ctx ? ctx->sign_out.get() : nullptr) return *s;
    return {};
}

void end_agent_sessions(const db::Pool& pool, const SignOutServices& s) {
    if (!s.live_thread_ids) return;
    auto ids = s.live_thread_ids();
    if (ids.empty()) return;
    std::string list = "{";
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i) list += ',';
        list += '"';
        for (char ch : ids[i]) {
            if (ch == '"' || ch == '\\') list += '\\';
            list += ch;
        }
        list += '"';
    }
    list += '}';
    std::vector<std::string> to_stop;
    try {
        for (const auto& row :
             pool.query("select id from agent_threads where id = any($1::text[]) and (scope in "
                        "('cohalvo', 'meeting') or " +
                            agent::thread_unbound_sql("") + ")",
                        {list}))
            to_stop.push_back(row.text("id"));
    } catch (const std::exception& e) {
        log::get("halvo_lib::agent")
            ->warn("agent: listing the sessions to end on sign-out failed: {}", display_chain(e));
        return;
    }
    for (const auto& id : to_stop)
        if (s.stop_thread_session) s.stop_thread_session(id);
}

}  // namespace

bool closes_at_sign_out(const std::string& label) {
    for (const char* prefix : {"doc-", "record-", "chat-thread-", "chat-dm-"})
        if (label.rfind(prefix, 0) == 0) return true;
    return false;
}

std::uint64_t park_all_personal_rows(const db::Pool& pool) {
    return pool.execute(
        std::string("update projects set access_lost_at = now(), access_lost_reason = $1, ") +
            spaces::kClearSyncQuestion + " where access_lost_at is null and " +
            spaces::kPersonalLooking,
        {std::string(spaces::kOtherAccount)});
}

void logout(const shell::AppHandle& app, const db::Pool& pool) {
    const auto s = services(app);
    // 1.-3. The stores, and the identity service's sign-out address while the session is known.
    auto active = session::read_active_org();
    auto org_store = session::session_store(active);
    auto account_store = session::session_store(std::nullopt);
    std::optional<std::string> sign_out_address;
    try {
        if (auto session = org_store->load())
            sign_out_address = auth::sign_out_url(session->access_token);
    } catch (const std::exception&) {
        log_best_effort_failure("halvo_lib",
                                "reading the session for the identity service's sign-out address");
    }
    // 4.-6. Forget the session: only this step can fail the sign-out.
    org_store->clear();
    try {
        account_store->clear();
    } catch (const std::exception&) {
        log_best_effort_failure("halvo_lib", "clearing the unscoped session");
    }
    auth::clear_active_org();

    // 7. Park every Personal; the next sign-in's placement brings the owner's back.
    try {
        auto parked = park_all_personal_rows(pool);
        if (parked > 0)
            log::get("halvo_lib::personal")
                ->info(
                    "personal: signed out — {} Personal space(s) parked until their owner is "
                    "back",
                    parked);
    } catch (const std::exception& e) {
        log::get("halvo_lib")
            ->warn("logout: parking the Personal spaces failed: {}", display_chain(e));
    }

    // 8.-10. The person's agent sessions, the meeting notice and a recording.
    end_agent_sessions(pool, s);
    if (s.hide_meeting_notify_window) s.hide_meeting_notify_window();
    if (s.stop_recording) {
        try {
            if (auto failure = std::async(std::launch::async, s.stop_recording).get())
                log::get("halvo_lib")->warn("logout: stopping the recording failed: {}", *failure);
        } catch (const std::exception&) {
            log_best_effort_failure("halvo_lib", "stopping the recording");
        }
    }

    // 11. Per-person caches.
    if (s.forget_notify_state) s.forget_notify_state();
    account::forget_account_caches();
    if (s.forget_capability_context) s.forget_capability_context();
    if (s.forget_desk_confirmations) s.forget_desk_confirmations();

    // 12. Windows showing the person's documents and chats.
    for (const auto& label : app.window_labels())
        if (closes_at_sign_out(label)) app.close_window(label);

    // 13. The browser's session ends too.
    if (sign_out_address) {
        try {
            if (s.open_address)
                s.open_address(*sign_out_address);
            else
                platform::reveal_in_explorer(*sign_out_address);
        } catch (const std::exception&) {
            log_best_effort_failure("halvo_lib::signout", "opening the sign-out address");
        }
    }
}

std::string logout_command(dispatch::Call& c) {
    auto state = c.context().index.need(c);
    logout(c.app(), state->pool);
    return dispatch::kJsonNull;
}

void register_commands(dispatch::Registry& registry) {
    registry.add("logout", &logout_command);
}

}  // namespace halvo::signout
