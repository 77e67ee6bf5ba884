// What each window reports it shows (FocusSnapshot, kept per window label in FocusStore), the copy
// scoped to its section, and the plain-text block that agent turns are given about it.
#pragma once

#include <map>
#include <optional>
#include <shared_mutex>
#include <string>

#include "core/record.hpp"

namespace halvo::focus {

struct FocusSnapshot {
    std::string section;
    std::optional<std::string> doc_rel_path;         // docRelPath
    std::optional<std::string> doc_title;            // docTitle
    std::optional<std::string> doc_mode;             // docMode
    std::optional<std::string> collection_rel_path;  // collectionRelPath
    std::optional<std::string> email_thread_id;      // emailThreadId
    std::optional<std::string> calendar_event_id;    // calendarEventId
    std::optional<std::string> breadcrumb;
    std::optional<std::string> selection;
    std::optional<std::string> channel_id;  // channelId

    bool operator==(const FocusSnapshot&) const = default;
};
// The front end's camelCase object; absent and null optional fields are none.
HALVO_RECORD(FocusSnapshot, HALVO_F("section", section), HALVO_F("docRelPath", doc_rel_path),
             HALVO_F("docTitle", doc_title), HALVO_F("docMode", doc_mode),
             HALVO_F("collectionRelPath", collection_rel_path),
             HALVO_F("emailThreadId", email_thread_id),
             HALVO_F("calendarEventId", calendar_event_id), HALVO_F("breadcrumb", breadcrumb),
             HALVO_F("selection", selection), HALVO_F("channelId", channel_id))

// Managed state (argument key `focus`): the latest snapshot of each window, one per window label.
class FocusStore {
  public:
    // Replaces the window's snapshot wholesale.
    void set(const std::string& window_label, FocusSnapshot snapshot);
    std::optional<FocusSnapshot> get(const std::string& window_label) const;
    std::map<std::string, FocusSnapshot> all() const;

  private:
    mutable std::shared_mutex mu_;
    std::map<std::string, FocusSnapshot> by_window_;
};

// A copy with the fields that do not belong to the snapshot's section cleared ("wiki", "home",
// "email" and "calendar" are known, case-sensitively; any other section keeps everything).
FocusSnapshot scoped_focus(const FocusSnapshot& s);

// The "[Kaddis context] ..." block of what the user has on screen, or none when nothing is given.
std::optional<std::string> focus_context_text(const FocusSnapshot& s);

// The text for agent turns: from the snapshot of the window labelled "main", if any.
std::optional<std::string> main_window_focus_text(const FocusStore& store);

}  // namespace halvo::focus
