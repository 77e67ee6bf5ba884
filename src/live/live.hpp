// Process-wide state kept in memory by the subsystems that own it and read by the shell's
// synchronous commands: each piece behind its own lock or as an atomic, copied out on read.
// Writers: the sign-in module (session expiry), the live chat event stream (presence, circles),
// meeting detection (notice generation) and the update checks (update nudge).
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/ids.hpp"
#include "core/record.hpp"
#include "shell/shell.hpp"

namespace halvo::live {

// ---- Session expiry ----
bool session_expired();
// Sets the flag and emits "session://expired" only when it was clear before.
void session_expired_event(const shell::AppHandle& app);
// Clears the flag and emits "session://restored" only when it was set before.
void session_restored_event(const shell::AppHandle& app);

// ---- Presence (live chat event stream) ----
// Presence records are kept as the stream sends them.
void store_presence_snapshot(std::vector<nlohmann::json> records);
// Marks the snapshot as no longer current (the stream disconnected).
void clear_presence_snapshot();
// Nothing while no snapshot is current; otherwise a copy of all records.
std::optional<std::vector<nlohmann::json>> presence_list_snapshot();

// ---- Live circles ----
struct ActiveCircle {
    Uuid channel_id;         // channelId
    std::string started_at;  // startedAt
    std::vector<nlohmann::json> participants;
};
HALVO_RECORD(ActiveCircle, HALVO_F("channelId", channel_id), HALVO_F("startedAt", started_at),
             HALVO_F("participants", participants))
void replace_active_circles(std::vector<ActiveCircle> circles);
void put_active_circle(ActiveCircle circle);
void remove_active_circle(const Uuid& channel_id);
// A copy of the live circles, ordered by channel id; empty when none is live.
std::vector<ActiveCircle> active_circles_snapshot();

// ---- Meeting notice ----
// Advanced each time the meeting notice is shown or hidden, and by a hold (which cancels a pending
// automatic hide).
std::atomic<std::uint64_t>& meeting_notice_generation();

// ---- Update nudge ----
struct UpdateNudge {
    bool behind = false;
    std::optional<std::string> latest;
    std::optional<std::int64_t> releases_behind;
};
HALVO_RECORD(UpdateNudge, HALVO_F("behind", behind), HALVO_F("latest", latest),
             HALVO_F("releases_behind", releases_behind))
void store_update_nudge(UpdateNudge n);
UpdateNudge current_update_nudge();

// Back to the start state (tests).
void reset_for_tests();

}  // namespace halvo::live
