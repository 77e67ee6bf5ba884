// Session refresh entry points and the access token's expiry test.
#include "auth/refresh.hpp"

#include <map>
#include <mutex>
#include <nlohmann/json.hpp>

#include "auth/exchange.hpp"
#include "auth/expiry.hpp"
#include "auth/settings.hpp"
#include "core/best_effort.hpp"
#include "core/log.hpp"
#include "core/text.hpp"

namespace halvo::auth {
namespace {

std::string with_causes(const Error& e) {
    return text::join(e.chain(), ": ");
}

// Access tokens this process obtained by a refresh, with when (on the configured clock). Guarded
// by the refresh lock, which every reader and writer holds.
std::map<std::string, Clock::MonoTime>& refreshed_tokens() {
    static std::map<std::string, Clock::MonoTime> tokens;
    return tokens;
}

void note_refreshed(const session::Session& s) {
    const auto& config = sign_in_config();
    auto now = config.clock->monotonic();
    auto& tokens = refreshed_tokens();
    std::erase_if(tokens,
                  [&](const auto& kv) { return now - kv.second >= config.refused_refresh_window; });
    tokens[s.access_token] = now;
}

bool refreshed_recently(const std::string& access_token) {
    const auto& config = sign_in_config();
    auto it = refreshed_tokens().find(access_token);
    return it != refreshed_tokens().end() &&
           config.clock->monotonic() - it->second < config.refused_refresh_window;
}

// A refused token counts as stale (the cloud may have revoked it early), unless this process
// obtained it by a refresh moments ago: then the 401 has another cause and a new refresh would
// only rotate the refresh token again.
bool stale_or_refused(const session::Session& s, const std::optional<std::string>& refused) {
    if (token_is_stale(s.access_token)) return true;
    return refused && s.access_token == *refused && !refreshed_recently(s.access_token);
}

session::Session noted(session::Session s) {
    note_refreshed(s);
    return s;
}

}  // namespace

bool token_is_stale_at(std::string_view token, std::chrono::system_clock::time_point now) {
    auto bytes = session::token_claims_bytes(token);
    if (!bytes) return true;
    auto v = nlohmann::json::parse(*bytes, nullptr, false);
    if (!v.is_object()) return true;
    auto it = v.find("exp");
    if (it == v.end() || !it->is_number_integer()) return true;
    std::int64_t exp;
    if (it->is_number_unsigned()) {
        auto u = it->get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(INT64_MAX)) return true;
        exp = static_cast<std::int64_t>(u);
    } else {
        exp = it->get<std::int64_t>();
    }
    auto secs = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    // exp - 30 without overflow for very small exp values.
    return exp < INT64_MIN + 30 || secs >= exp - 30;
}

bool token_is_stale(std::string_view token) {
    return token_is_stale_at(token, std::chrono::system_clock::now());
}

TicketLock& refresh_lock() {
    static TicketLock lock;
    return lock;
}

session::Session refresh_session(const std::string& client_id, session::SessionStore& store,
                                 const std::optional<std::string>& refused_token) {
    std::lock_guard lk(refresh_lock());
    auto s = store.load();
    if (s && !stale_or_refused(*s, refused_token)) return *s;
    if (s && refresh_token_is_dead(*s)) {
        auto other = store.load_fresh();
        if (!other || other->refresh_token == s->refresh_token)
            throw Error("session expired; sign in again");
        session_restored_event();
        if (!stale_or_refused(*other, refused_token)) return *other;
    }
    try {
        return noted(adopt_stored_session(client_id, store));
    } catch (const RefreshError& e) {
        if (e.kind() == RefreshError::Kind::dead) session_expired_event();
        throw Error(static_cast<const Error&>(e));
    }
}

session::Session adopt_stored_session(const std::string& client_id, session::SessionStore& store) {
    std::optional<session::Session> s;
    try {
        s = store.load();
    } catch (const Error& e) {
        throw RefreshError(RefreshError::Kind::other, e);
    } catch (const std::exception& e) {
        throw RefreshError(RefreshError::Kind::other, Error(e.what()));
    }
    if (!s) throw RefreshError(RefreshError::Kind::other, Error("no session to refresh"));
    try {
        return workos_authenticate(client_id, store, *s);
    } catch (const RefreshError& dead) {
        if (dead.kind() != RefreshError::Kind::dead) throw;
        std::optional<session::Session> other;
        try {
            other = store.load_fresh();
        } catch (const std::exception&) {
            log_best_effort_failure("halvo_lib::auth",
                                    "re-reading the session after a dead refresh token");
        }
        if (!other || other->refresh_token == s->refresh_token) {
            record_dead_refresh_token(s->refresh_token);
            throw;
        }
        log::get("halvo_lib::auth")
            ->info(
                "auth: the refresh token was retired by another writer of the vault; adopting the "
                "session it stored instead of ending this one");
        if (!token_is_stale(other->access_token)) {
            session_restored_event();
            return *other;
        }
        try {
            return workos_authenticate(client_id, store, *other);
        } catch (const RefreshError& again) {
            if (again.kind() == RefreshError::Kind::dead)
                record_dead_refresh_token(other->refresh_token);
            throw;
        }
    }
}

RefreshOutcome classify_refresh_failure(const std::string& client_id, session::SessionStore& store,
                                        const std::string& refused_token) {
    std::lock_guard lk(refresh_lock());
    auto log = log::get("halvo_lib::auth");
    try {
        std::optional<session::Session> s;
        try {
            s = store.load();
        } catch (const std::exception&) {
            log_best_effort_failure("halvo_lib::auth", "reading the stored session");
        }
        if (s) {
            if (s->access_token != refused_token && !token_is_stale(s->access_token))
                return {RefreshOutcome::Kind::fresh};
            if (refresh_token_is_dead(*s)) return {RefreshOutcome::Kind::over};
        }
        try {
            noted(adopt_stored_session(client_id, store));
            return {RefreshOutcome::Kind::fresh};
        } catch (const RefreshError& e) {
            switch (e.kind()) {
                case RefreshError::Kind::dead:
                    log->warn("auth: refresh token is dead, the session is over: {}",
                              with_causes(e));
                    session_expired_event();
                    return {RefreshOutcome::Kind::over};
                case RefreshError::Kind::throttled:
                    log->warn("auth: WorkOS is throttling the refresh, pausing for {}s: {}",
                              e.wait().count(), with_causes(e));
                    return {RefreshOutcome::Kind::throttled, e.wait()};
                case RefreshError::Kind::other:
                    break;
            }
            log->warn("auth: refresh failed, the session stands: {}", with_causes(e));
            return {RefreshOutcome::Kind::stands};
        }
    } catch (const std::exception& e) {
        log->warn("auth: refresh failed, the session stands: {}", e.what());
        return {RefreshOutcome::Kind::stands};
    }
}

}  // namespace halvo::auth
