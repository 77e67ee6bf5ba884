// The sign-in command's steps, in order; only the steps up to storing the session can fail it.
#include "auth/login.hpp"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "auth/authorize.hpp"
#include "auth/exchange.hpp"
#include "auth/expiry.hpp"
#include "auth/loopback.hpp"
#include "auth/org.hpp"
#include "auth/settings.hpp"
#include "cloud/call.hpp"
#include "core/best_effort.hpp"
#include "core/error.hpp"
#include "core/http_status.hpp"
#include "core/log.hpp"
#include "core/runtime.hpp"
#include "platform/desktop.hpp"
#include "session/store.hpp"
#include "shell/shell.hpp"

namespace halvo::auth {
namespace {

void warn_line(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
}

std::string json_text(const std::string& s) {
    return nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The session in hand scoped to the target, or the message of why not.
std::optional<session::Session> scope_to(const session::Session& in_hand,
                                         const std::optional<std::string>& token_org,
                                         const std::string& target, std::string& message) {
    auto store = session::session_store(target);
    std::optional<session::Session> scoped;
    if (token_org == target) {
        try {
            store->save(in_hand);
        } catch (const std::exception& e) {
            message = display_chain(e);
            return std::nullopt;
        }
        scoped = in_hand;
    } else {
        try {
            scoped =
                workos_org_authenticate(workos_client_id(), in_hand.refresh_token, target, *store);
        } catch (const std::exception& e) {
            scoped = stored_org_session(in_hand.user.id, target);
            if (!scoped) {
                message = "organization scoping failed: " + display_chain(e);
                return std::nullopt;
            }
        }
    }
    try {
        write_active_org(target);
    } catch (const std::exception& e) {
        set_pinned_org_fallback(target);
        message = "could not pin the active org: " + display_chain(e);
        return std::nullopt;
    }
    set_pinned_org_fallback(std::nullopt);
    return scoped;
}

}  // namespace

std::vector<std::string> resolve_canonical_orgs(cloud::SessionAccess& access) {
    static const std::string route = "/me/resolve-org";
    auto out = cloud::detail::status_call_text(access, "POST", route, nullptr, {});
    if (auto* failed = std::get_if<cloud::FailedAnswer>(&out))
        throw Error("cloud " + route + " returned " + http_status_text(failed->status) + ": " +
                    failed->body);
    auto v = nlohmann::json::parse(std::get<std::string>(out), nullptr, false);
    if (v.is_discarded()) throw Error("the organization list is not JSON");
    if (!v.is_array()) throw Error("invalid type: expected a sequence of organization ids");
    std::vector<std::string> ids;
    for (const auto& item : v) {
        if (!item.is_string()) throw Error("invalid type: expected an organization id string");
        ids.push_back(item.get<std::string>());
    }
    return ids;
}

LoginOps default_login_ops(std::shared_ptr<cloud::SessionAccess> access) {
    LoginOps ops;
    ops.open_url = [](const std::string& url) {
        if (!platform::open_with_system(url)) throw Error("xdg-open could not be started");
    };
    ops.emit = [](const std::string& event, const std::string& payload) {
        if (auto app = shell::global_app_handle(); app && app->valid()) app->emit(event, payload);
    };
    ops.resolve_orgs = [access = std::move(access)] { return resolve_canonical_orgs(*access); };
    return ops;
}

session::WorkosUser login(const LoginOps& ops) {
    auto log = log::get("halvo_lib::auth");
    auto default_store = session::session_store(std::nullopt);
    auto client_id = workos_client_id();
    auto redirect_uri = workos_redirect_uri();
    auto pkce = pkce_pair();
    auto state = random_url_token();
    auto url = workos_authorize_url(client_id, redirect_uri, pkce.challenge, state);

    int port = sign_in_config().loopback_port;
    std::unique_ptr<LoopbackListener> listener;
    try {
        listener = LoopbackListener::bind(port);
    } catch (const std::exception& e) {
        throw Error("failed to bring up the loopback at 127.0.0.1:" + std::to_string(port) + ": " +
                    e.what());
    }
    try {
        if (ops.emit) ops.emit("auth://url", json_text(url));
    } catch (const std::exception&) {
        log_best_effort_failure("halvo_lib::auth", "emitting auth://url");
    }
    try {
        if (!ops.open_url) throw Error("no browser to open");
        ops.open_url(url);
    } catch (const std::exception& e) {
        try {
            if (ops.emit) ops.emit("auth://open-failed", json_text(display_chain(e)));
        } catch (const std::exception&) {
            log_best_effort_failure("halvo_lib::auth", "emitting auth://open-failed");
        }
    }

    auto waiting = rt::spawn_blocking([l = std::move(listener), state]() mutable {
        return await_loopback_callback(std::move(l), state);
    });
    std::string code;
    try {
        code = waiting.get();
    } catch (const Error& e) {
        throw Error(e.outermost());
    } catch (const std::exception& e) {
        throw Error(e.what());
    }

    session::Session in_hand;
    try {
        in_hand = workos_code_exchange(client_id, code, pkce.verifier);
    } catch (const Error& e) {
        throw Error(e.outermost());
    }
    try {
        default_store->save(in_hand);
    } catch (const std::exception& e) {
        throw Error(display_chain(e));
    }
    session_restored_event();

    // From here on every failure is reported and the sign-in still succeeds.
    std::vector<std::string> orgs;
    bool empty_answer = false;
    try {
        orgs = ops.resolve_orgs ? ops.resolve_orgs() : std::vector<std::string>{};
        empty_answer = orgs.empty();
    } catch (const std::exception& e) {
        warn_line("warning: could not resolve the canonical organization: " + display_chain(e));
    }
    try {
        if (auto again = default_store->load()) in_hand = *again;
    } catch (const std::exception&) {
        log_best_effort_failure("halvo_lib::auth", "re-reading the stored session after sign-in");
    }

    auto token_org = session::token_org_id(in_hand.access_token);
    if (auto target = choose_scope_org(token_org, orgs)) {
        std::string message;
        if (auto scoped = scope_to(in_hand, token_org, *target, message))
            in_hand = *scoped;
        else
            warn_line("warning: " + message);
    }

    auto org = session::token_org_id(in_hand.access_token);
    if (!org && !empty_answer)
        warn_line("ERROR: login finished UNSCOPED (no org) for " + in_hand.user.email +
                  " — the door will retry. Check the canonical-org warnings above (resolve / "
                  "scope).");
    try {
        push_profile_to_cloud(cloud_base_url(), in_hand);
    } catch (const std::exception& e) {
        warn_line("warning: sync with the cloud failed: " + display_chain(e));
    }
    if (org && ops.person_caches) {
        try {
            ops.person_caches(*org, in_hand.user.id);
        } catch (const std::exception& e) {
            log::get("halvo_lib")
                ->warn("login: clearing the previous person's caches failed: {}", display_chain(e));
        }
    }
    log->info("auth: signed in");
    return in_hand.user;
}

}  // namespace halvo::auth
