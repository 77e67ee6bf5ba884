// Calendar records: Google sign-in answers, Calendar API pages and events, local calendars,
// search rows and hits, event occurrences, and the event input and change arguments.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/record.hpp"

namespace halvo::records {

using OptText = std::optional<std::string>;

// Google's OAuth token answer; its token values are secrets and never logged.
struct TokenResponse {
    std::string access_token;
    OptText refresh_token;
    std::int64_t expires_in = 0;
    OptText scope;
};
HALVO_RECORD(TokenResponse, HALVO_F("access_token", access_token),
             HALVO_F("refresh_token", refresh_token), HALVO_F("expires_in", expires_in),
             HALVO_F("scope", scope))

struct UserInfo {
    std::string email;
    OptText hd;
};
HALVO_RECORD(UserInfo, HALVO_F("email", email), HALVO_F("hd", hd))

struct GCalendarEntry {
    std::string id;
    OptText summary, access_role;
    bool primary = false, deleted = false;
    std::optional<nlohmann::json> default_reminders;
};
HALVO_RECORD(GCalendarEntry, HALVO_F("id", id), HALVO_F("summary", summary),
             HALVO_F("accessRole", access_role), HALVO_F("primary", primary).dflt(),
             HALVO_F("deleted", deleted).dflt(), HALVO_F("defaultReminders", default_reminders))

struct GCalendarList {
    std::vector<GCalendarEntry> items;
    OptText next_page_token;
};
HALVO_RECORD(GCalendarList, HALVO_F("items", items).dflt(),
             HALVO_F("nextPageToken", next_page_token))

struct GTime {
    OptText date, date_time, time_zone;
};
HALVO_RECORD(GTime, HALVO_F("date", date), HALVO_F("dateTime", date_time),
             HALVO_F("timeZone", time_zone))

struct GEvent {
    std::string id;
    OptText status, etag, summary, description, location;
    std::optional<GTime> start, end;
    std::vector<std::string> recurrence;
    OptText recurring_event_id;
    std::optional<GTime> original_start_time;
    std::optional<nlohmann::json> attendees;
    OptText transparency;
    std::optional<nlohmann::json> reminders;
    OptText event_type, hangout_link;
    std::optional<nlohmann::json> conference_data;
};
HALVO_RECORD(GEvent, HALVO_F("id", id), HALVO_F("status", status), HALVO_F("etag", etag),
             HALVO_F("summary", summary), HALVO_F("description", description),
             HALVO_F("location", location), HALVO_F("start", start), HALVO_F("end", end),
             HALVO_F("recurrence", recurrence).dflt(),
             HALVO_F("recurringEventId", recurring_event_id),
             HALVO_F("originalStartTime", original_start_time), HALVO_F("attendees", attendees),
             HALVO_F("transparency", transparency), HALVO_F("reminders", reminders),
             HALVO_F("eventType", event_type), HALVO_F("hangoutLink", hangout_link),
             HALVO_F("conferenceData", conference_data))

struct GEventsPage {
    std::vector<GEvent> items;
    OptText next_page_token, next_sync_token;
};
HALVO_RECORD(GEventsPage, HALVO_F("items", items).dflt(), HALVO_F("nextPageToken", next_page_token),
             HALVO_F("nextSyncToken", next_sync_token))

// Read by column name (snake_case), written with camelCase keys.
struct CalendarInfo {
    Uuid id;
    std::string name, color;
    bool is_default = false, visible = false, read_only = false;
    std::string account_label;
    bool supports_event_types = false;
};
HALVO_RECORD(CalendarInfo, HALVO_F("id", id), HALVO_F("name", name), HALVO_F("color", color),
             HALVO_F("isDefault", is_default).column("is_default"), HALVO_F("visible", visible),
             HALVO_F("readOnly", read_only).column("read_only"),
             HALVO_F("accountLabel", account_label).column("account_label"),
             HALVO_F("supportsEventTypes", supports_event_types).column("supports_event_types"))

struct EventSearchRow {
    Uuid id;
    std::string title;
    Timestamp starts_at{};
    bool is_all_day = false;
    OptText timezone, rrule, color;
    std::string calendar_color, calendar_name;
};
HALVO_RECORD(EventSearchRow, HALVO_F("id", id), HALVO_F("title", title),
             HALVO_F("starts_at", starts_at), HALVO_F("is_all_day", is_all_day),
             HALVO_F("timezone", timezone), HALVO_F("rrule", rrule), HALVO_F("color", color),
             HALVO_F("calendar_color", calendar_color), HALVO_F("calendar_name", calendar_name))

struct EventSearchHit {
    Uuid event_id;
    std::string title;
    OffsetTimestamp starts_at;
    bool is_all_day = false;
    std::string color, calendar_name;
};
HALVO_RECORD(EventSearchHit, HALVO_F("eventId", event_id), HALVO_F("title", title),
             HALVO_F("startsAt", starts_at), HALVO_F("isAllDay", is_all_day),
             HALVO_F("color", color), HALVO_F("calendarName", calendar_name))

struct EventOccurrence {
    std::string occurrence_id;
    Uuid event_id;
    std::optional<Uuid> series_id;
    std::optional<OffsetTimestamp> original_starts_at;
    Uuid calendar_id;
    std::string title, description, location;
    OffsetTimestamp starts_at, ends_at;
    bool is_all_day = false;
    OptText timezone;
    std::string color;
    bool recurring = false, read_only = false;
    OptText rrule;
    nlohmann::json attendees = nlohmann::json::array();
    std::string transparency;
    nlohmann::json reminders;
    std::string event_type;
    std::optional<nlohmann::json> conference_data;
};
HALVO_RECORD(EventOccurrence, HALVO_F("occurrenceId", occurrence_id), HALVO_F("eventId", event_id),
             HALVO_F("seriesId", series_id), HALVO_F("originalStartsAt", original_starts_at),
             HALVO_F("calendarId", calendar_id), HALVO_F("title", title),
             HALVO_F("description", description), HALVO_F("location", location),
             HALVO_F("startsAt", starts_at), HALVO_F("endsAt", ends_at),
             HALVO_F("isAllDay", is_all_day), HALVO_F("timezone", timezone),
             HALVO_F("color", color), HALVO_F("recurring", recurring),
             HALVO_F("readOnly", read_only), HALVO_F("rrule", rrule),
             HALVO_F("attendees", attendees), HALVO_F("transparency", transparency),
             HALVO_F("reminders", reminders), HALVO_F("eventType", event_type),
             HALVO_F("conferenceData", conference_data))

struct GoogleCalendarRow {
    Uuid id;
    std::string google_calendar_id;
    OptText google_sync_token;
};
HALVO_RECORD(GoogleCalendarRow, HALVO_F("id", id),
             HALVO_F("google_calendar_id", google_calendar_id),
             HALVO_F("google_sync_token", google_sync_token))

struct EventInput {
    Uuid calendar_id;
    std::string title, description, location, starts_at, ends_at;
    bool is_all_day = false;
    OptText timezone, color, rrule;
    std::optional<nlohmann::json> attendees;
    OptText transparency;
    std::optional<nlohmann::json> reminders;
    OptText event_type;
    bool add_meet = false;
};
HALVO_RECORD(EventInput, HALVO_F("calendarId", calendar_id), HALVO_F("title", title),
             HALVO_F("description", description).dflt(), HALVO_F("location", location).dflt(),
             HALVO_F("startsAt", starts_at), HALVO_F("endsAt", ends_at),
             HALVO_F("isAllDay", is_all_day).dflt(), HALVO_F("timezone", timezone).dflt(),
             HALVO_F("color", color).dflt(), HALVO_F("rrule", rrule).dflt(),
             HALVO_F("attendees", attendees).dflt(), HALVO_F("transparency", transparency).dflt(),
             HALVO_F("reminders", reminders).dflt(), HALVO_F("eventType", event_type).dflt(),
             HALVO_F("addMeet", add_meet).dflt())

// Every key optional (absent leaves the value); `color` and `rrule` tell null (clear) from absent.
struct EventPatch {
    std::optional<Uuid> calendar_id;
    OptText title, description, location, starts_at, ends_at;
    std::optional<bool> is_all_day;
    OptText timezone;
    std::optional<std::optional<std::string>> color, rrule;
    std::optional<nlohmann::json> attendees;
    OptText transparency;
    std::optional<nlohmann::json> reminders;
};
HALVO_RECORD(EventPatch, HALVO_F("calendarId", calendar_id).dflt().skip_absent(),
             HALVO_F("title", title).dflt().skip_absent(),
             HALVO_F("description", description).dflt().skip_absent(),
             HALVO_F("location", location).dflt().skip_absent(),
             HALVO_F("startsAt", starts_at).dflt().skip_absent(),
             HALVO_F("endsAt", ends_at).dflt().skip_absent(),
             HALVO_F("isAllDay", is_all_day).dflt().skip_absent(),
             HALVO_F("timezone", timezone).dflt().skip_absent(), HALVO_F("color", color),
             HALVO_F("rrule", rrule), HALVO_F("attendees", attendees).dflt().skip_absent(),
             HALVO_F("transparency", transparency).dflt().skip_absent(),
             HALVO_F("reminders", reminders).dflt().skip_absent())

enum class EditScope { this_one, following, all };
HALVO_ENUM(EditScope, HALVO_V(EditScope::this_one, "this"),
           HALVO_V(EditScope::following, "following"), HALVO_V(EditScope::all, "all"))

}  // namespace halvo::records
