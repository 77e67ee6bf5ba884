// The active-organisation pin, scoping choices and the organisation switch.
#include "auth/org.hpp"

#include <atomic>
#include <filesystem>
#include <mutex>

#include "auth/exchange.hpp"
#include "auth/refresh.hpp"
#include "auth/settings.hpp"
#include "core/best_effort.hpp"
#include "core/error.hpp"
#include "core/text.hpp"
#include "paths/paths.hpp"
#include "platform/fs.hpp"
#include "session/identity_sync.hpp"
#include "session/store.hpp"

namespace halvo::auth {
namespace {

std::atomic<std::uint64_t> generation{0};
std::mutex fallback_mu;
std::optional<std::string> fallback;

}  // namespace

void write_active_org(const std::string& org_id) {
    auto path = paths::active_org_path();
    std::error_code ec;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) throw Error("create " + path.parent_path().string() + ": " + ec.message());
    platform::write_file_atomic(path, org_id);
    generation.fetch_add(1);
}

void clear_active_org() {
    std::error_code ec;
    std::filesystem::remove(paths::active_org_path(), ec);
    generation.fetch_add(1);
}

std::uint64_t active_org_generation() {
    return generation.load();
}

std::optional<std::string> pinned_org_fallback() {
    std::lock_guard lk(fallback_mu);
    return fallback;
}

void set_pinned_org_fallback(std::optional<std::string> org_id) {
    std::lock_guard lk(fallback_mu);
    fallback = std::move(org_id);
}

std::optional<std::string> choose_scope_org(const std::optional<std::string>& token_org,
                                            const std::vector<std::string>& orgs) {
    if (!token_org) {
        if (orgs.empty()) return std::nullopt;
        return orgs.front();
    }
    if (orgs.empty()) return token_org;
    for (const auto& o : orgs)
        if (o == *token_org) return token_org;
    return orgs.front();
}

std::optional<session::Session> stored_org_session(const std::string& user_id,
                                                   const std::string& org_id) {
    try {
        auto s = session::session_store(org_id)->load();
        if (!s || s->user.id != user_id) return std::nullopt;
        if (session::token_org_id(s->access_token) != org_id) return std::nullopt;
        return s;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void rescope_session_to_org(const std::string& raw_id) {
    std::string target(text::trim(raw_id));
    if (target.empty()) throw Error("organization id is required");
    // The organisation of the active session (the pinned store's, or the unscoped store's).
    auto active = session::session_store(session::read_active_org())->load();
    if (active && session::token_org_id(active->access_token) == target) {
        write_active_org(target);
        return;
    }
    auto target_store = session::session_store(target);
    std::optional<session::Session> source;
    if (target_store->load()) {
        auto client_id = workos_client_id();
        std::optional<session::Session> refreshed;
        {
            std::lock_guard lk(refresh_lock());
            try {
                refreshed = adopt_stored_session(client_id, *target_store);
            } catch (const std::exception&) {
                // The target's own session cannot be renewed: fall back to the active session.
                log_best_effort_failure("halvo_lib::auth",
                                        "renewing the target organisation's own session");
            }
        }
        if (refreshed) {
            if (session::token_org_id(refreshed->access_token) == target) {
                write_active_org(target);
                return;
            }
            source = refreshed;
        }
    }
    bool from_active = false;
    std::optional<std::string> pinned;
    if (!source) {
        pinned = session::read_active_org();
        source = session::session_store(pinned)->load();
        if (!source) throw Error("no active session");
        from_active = true;
    }
    workos_org_authenticate(workos_client_id(), source->refresh_token, target, *target_store);
    if (from_active && pinned != target) {
        try {
            session::session_store(pinned)->clear();
        } catch (const std::exception&) {
            // The previous organisation keeps a session it no longer needs.
            log_best_effort_failure("halvo_lib::auth",
                                    "clearing the previous organisation's session");
        }
    }
    write_active_org(target);
}

void push_profile_to_cloud(const std::string& cloud_base_url, const session::Session& s) {
    session::push_identity(cloud_base_url, s);
}

}  // namespace halvo::auth
