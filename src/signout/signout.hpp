// Sign-out: the session stores cleared, the Personal Spaces parked, the person's agent sessions and
// recording ended, per-person caches emptied, their windows closed and the identity service's
// sign-out page opened. Steps of subsystems built later go through `SignOutServices`, which app
// sets in the application context.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "db/pool.hpp"
#include "dispatch/call.hpp"
#include "dispatch/registry.hpp"
#include "shell/shell.hpp"

namespace halvo::signout {

// What sign-out asks of other subsystems, set by app in the application context's `sign_out`
// slot. A step nobody set is skipped (its subsystem has nothing to end yet).
struct SignOutServices {
    // Ids of the threads that have a live agent session (copied under the live-session lock).
    std::function<std::vector<std::string>()> live_thread_ids;
    // `stop_thread_session`: removes the thread's live session and shuts its engine down.
    std::function<void(const std::string& thread_id)> stop_thread_session;
    // `hide_meeting_notify_window`: forget the pending meeting detection, hide its window.
    std::function<void()> hide_meeting_notify_window;
    // Stops a recording in progress; an error text when the stop failed.
    std::function<std::optional<std::string>()> stop_recording;
    // `forget_notify_state`, `forget_capability_context`, `forget_desk_confirmations`.
    std::function<void()> forget_notify_state;
    std::function<void()> forget_capability_context;
    std::function<void()> forget_desk_confirmations;
    // Opens an address for the user (`reveal_in_explorer` unless a test replaces it).
    std::function<void(const std::string& address)> open_address;
};

// Window label prefixes closed at sign-out.
bool closes_at_sign_out(const std::string& window_label);

// `park_all_personal_rows`: parks every live Personal-looking row of every workspace as
// "other-account"; the number parked.
std::uint64_t park_all_personal_rows(const db::Pool& pool);

// `logout` on an application and its pool. Fails only when the organisation's session store cannot
// be cleared, before anything else changed.
void logout(const shell::AppHandle& app, const db::Pool& pool);

// The command `logout`.
std::string logout_command(dispatch::Call& c);

// Adds `logout` to the registry.
void register_commands(dispatch::Registry& registry);

}  // namespace halvo::signout
