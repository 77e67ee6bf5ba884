// Meeting, dictation, log and window records: meeting window event payloads, the transcript file,
// cloud speech-to-text answers, dictation history, saved window positions and shipped log lines.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/record.hpp"

namespace halvo::records {

// Payload of "meetings://session-state" to the meeting floating bar.
struct MeetingStatePayload {
    std::string state;
    std::optional<float> progress;  // with "transcribing"
    bool mic_only = false;
    bool busy = false;
};
HALVO_RECORD(MeetingStatePayload, HALVO_F("state", state),
             HALVO_F("progress", progress).skip_absent(), HALVO_F("mic_only", mic_only),
             HALVO_F("busy", busy))

// Payload of "meetings://levels".
struct MeetingLevelsPayload {
    float mic = 0, system = 0;
};
HALVO_RECORD(MeetingLevelsPayload, HALVO_F("mic", mic), HALVO_F("system", system))

struct DetectedApp {
    std::string id, name;
};
HALVO_RECORD(DetectedApp, HALVO_F("id", id), HALVO_F("name", name))

// Payload of "meetings://detected" to the meeting notice window.
struct MeetingDetectedPayload {
    std::vector<DetectedApp> apps;
    std::optional<std::string> event_title;
    std::optional<Uuid> event_id;
};
HALVO_RECORD(MeetingDetectedPayload, HALVO_F("apps", apps),
             HALVO_F("event_title", event_title).skip_absent(),
             HALVO_F("event_id", event_id).skip_absent())

// "you" is the microphone side, "them" the system-audio side.
enum class Speaker { You, Them };
HALVO_ENUM(Speaker, HALVO_V(Speaker::You, "you"), HALVO_V(Speaker::Them, "them"))

struct Segment {
    std::uint64_t start_ms = 0, end_ms = 0;
    Speaker speaker = Speaker::You;
    std::string text;
};
HALVO_RECORD(Segment, HALVO_F("start_ms", start_ms), HALVO_F("end_ms", end_ms),
             HALVO_F("speaker", speaker), HALVO_F("text", text))

// The content of a meeting session's "transcript.json" (written pretty).
struct Transcript {
    std::uint32_t version = 1;
    std::string engine;
    std::optional<std::string> language;
    std::vector<Segment> segments;
};
HALVO_RECORD(Transcript, HALVO_F("version", version), HALVO_F("engine", engine),
             HALVO_F("language", language), HALVO_F("segments", segments))

// Where the user left a small window, in logical pixels.
struct SavedPosition {
    double x = 0, y = 0;
};
HALVO_RECORD(SavedPosition, HALVO_F("x", x), HALVO_F("y", y))

struct CloudSegment {
    std::uint64_t start_ms = 0, end_ms = 0;
    std::string text;
    bool operator==(const CloudSegment&) const = default;
};
HALVO_RECORD(CloudSegment, HALVO_F("start_ms", start_ms), HALVO_F("end_ms", end_ms),
             HALVO_F("text", text))

// The answer of the cloud's speech-to-text; in the array form only the text is needed.
struct CloudTranscription {
    std::string text;
    std::optional<std::string> language;
    std::vector<CloudSegment> segments;
};
HALVO_RECORD(CloudTranscription, HALVO_F("text", text), HALVO_F("language", language).dflt(),
             HALVO_F("segments", segments).dflt())

// One finished dictation, read from `dictation_history` by column and listed as it is.
struct DictationEntry {
    Uuid id;
    Timestamp created_at{};
    std::int32_t duration_ms = 0;
    std::string text;    // empty for a failed dictation
    std::string engine;  // "local" or "cloud"
    std::optional<std::string> model_id;
    std::string status;  // "ok" or "failed"
};
HALVO_RECORD(DictationEntry, HALVO_F("id", id), HALVO_F("created_at", created_at),
             HALVO_F("duration_ms", duration_ms), HALVO_F("text", text), HALVO_F("engine", engine),
             HALVO_F("model_id", model_id), HALVO_F("status", status))

struct VoicePlatformSupport {
    bool dictation = false, meetings = false;
};
HALVO_RECORD(VoicePlatformSupport, HALVO_F("dictation", dictation), HALVO_F("meetings", meetings))

// One waiting line of `log_line_outbox`, read by column.
struct LogLineRow {
    std::int64_t id = 0;
    std::string level, target, line, channel;
    Timestamp logged_at{};
};
HALVO_RECORD(LogLineRow, HALVO_F("id", id), HALVO_F("level", level), HALVO_F("target", target),
             HALVO_F("line", line), HALVO_F("channel", channel), HALVO_F("logged_at", logged_at))

// One element of the uploaded "lines": built inside a parsed value, so its keys come out sorted.
struct LogLineUpload {
    std::string channel, level, line;
    std::string logged_at;  // RFC 3339 with the offset +00:00
    std::string target;
};
HALVO_RECORD(LogLineUpload, HALVO_F("channel", channel), HALVO_F("level", level),
             HALVO_F("line", line), HALVO_F("logged_at", logged_at), HALVO_F("target", target))

inline LogLineUpload log_line_upload(const LogLineRow& row) {
    return {row.channel, row.level, row.line, format_rfc3339_offset(row.logged_at), row.target};
}

}  // namespace halvo::records
