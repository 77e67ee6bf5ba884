// Agent usage statistics: the figures of the usage view, read from the cloud's answer and written
// for the front end (also computed from this machine's ledger when the cloud cannot answer).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/record.hpp"

namespace halvo::records {

struct UsageKinds {
    std::int64_t input = 0, output = 0, cache_write = 0, cache_read = 0;
};
HALVO_RECORD(UsageKinds, HALVO_F("input", input), HALVO_F("output", output),
             HALVO_F("cacheWrite", cache_write), HALVO_F("cacheRead", cache_read))

struct HeatmapDay {
    std::string day;  // year-month-day
    std::int64_t turns = 0;
};
HALVO_RECORD(HeatmapDay, HALVO_F("day", day), HALVO_F("turns", turns))

struct ModelUsage {
    std::string model;  // empty when the engine named none
    std::int64_t turns = 0, sessions = 0, tokens = 0;
};
HALVO_RECORD(ModelUsage, HALVO_F("model", model), HALVO_F("turns", turns),
             HALVO_F("sessions", sessions), HALVO_F("tokens", tokens))

struct ProjectUsage {
    std::optional<Uuid> project_id;  // none for turns outside any project
    std::int64_t tokens = 0;
};
HALVO_RECORD(ProjectUsage, HALVO_F("projectId", project_id), HALVO_F("tokens", tokens))

struct UsageStats {
    std::string source;  // "cloud" or "local"
    bool cloud_unavailable = false;
    std::int64_t total_tokens = 0, turns = 0, sessions = 0, current_streak = 0, longest_streak = 0,
                 active_days = 0, window_days = 0;
    std::optional<std::string> favorite_model, most_active_day;
    std::int64_t longest_session_seconds = 0;
    std::optional<std::string> busiest_surface;
    UsageKinds kinds;
    std::vector<HeatmapDay> heatmap;
    std::vector<ModelUsage> by_model;
    std::vector<ProjectUsage> by_project;
};
HALVO_RECORD(UsageStats, HALVO_F("source", source),
             HALVO_F("cloudUnavailable", cloud_unavailable).dflt(),
             HALVO_F("totalTokens", total_tokens), HALVO_F("turns", turns),
             HALVO_F("sessions", sessions), HALVO_F("currentStreak", current_streak),
             HALVO_F("longestStreak", longest_streak), HALVO_F("activeDays", active_days),
             HALVO_F("windowDays", window_days), HALVO_F("favoriteModel", favorite_model),
             HALVO_F("mostActiveDay", most_active_day),
             HALVO_F("longestSessionSeconds", longest_session_seconds),
             HALVO_F("busiestSurface", busiest_surface), HALVO_F("kinds", kinds),
             HALVO_F("heatmap", heatmap), HALVO_F("byModel", by_model),
             HALVO_F("byProject", by_project))

}  // namespace halvo::records
