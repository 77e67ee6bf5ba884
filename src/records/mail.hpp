// Mail records: Google account status, mirror rows, stored address and attachment shapes, the
// view filter record with its normalisation, saved views, outbox entries and compose requests.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/record.hpp"

namespace halvo::records {

struct GoogleAccountStatus {
    std::string email;
    Timestamp connected_at{};
    std::optional<Timestamp> last_sync_at;
    std::optional<std::string> sync_error;
    bool gmail_enabled = false;
    std::optional<Timestamp> gmail_last_sync_at;
    std::optional<std::string> gmail_sync_error;
};
HALVO_RECORD(GoogleAccountStatus, HALVO_F("email", email), HALVO_F("connectedAt", connected_at),
             HALVO_F("lastSyncAt", last_sync_at), HALVO_F("syncError", sync_error),
             HALVO_F("gmailEnabled", gmail_enabled), HALVO_F("gmailLastSyncAt", gmail_last_sync_at),
             HALVO_F("gmailSyncError", gmail_sync_error))

// The source row of `GoogleAccountStatus` in `google_accounts`.
struct GoogleAccountRow {
    std::string email;
    Timestamp connected_at{};
    std::optional<Timestamp> last_sync_at;
    std::optional<std::string> sync_error;
    bool gmail_enabled = false;
    std::optional<Timestamp> gmail_last_sync_at;
    std::optional<std::string> gmail_sync_error;
};
HALVO_RECORD(GoogleAccountRow, HALVO_F("email", email), HALVO_F("connected_at", connected_at),
             HALVO_F("last_sync_at", last_sync_at), HALVO_F("sync_error", sync_error),
             HALVO_F("gmail_enabled", gmail_enabled),
             HALVO_F("gmail_last_sync_at", gmail_last_sync_at),
             HALVO_F("gmail_sync_error", gmail_sync_error))

struct DriverAddress {
    std::optional<std::string> name;
    std::string email;
};
HALVO_RECORD(DriverAddress, HALVO_F("name", name), HALVO_F("email", email))

struct DriverAttachment {
    std::string id, filename, mime;
    std::int64_t size = 0;
};
HALVO_RECORD(DriverAttachment, HALVO_F("id", id), HALVO_F("filename", filename),
             HALVO_F("mime", mime), HALVO_F("size", size))

struct EmailThreadRow {
    std::string id, subject, snippet;
    std::optional<DriverAddress> latest_from;
    std::optional<Timestamp> latest_at;
    std::int32_t message_count = 0;
    bool has_unread = false, has_attachments = false;
    std::vector<std::string> label_ids;
};
HALVO_RECORD(EmailThreadRow, HALVO_F("id", id), HALVO_F("subject", subject),
             HALVO_F("snippet", snippet), HALVO_F("latest_from", latest_from),
             HALVO_F("latest_at", latest_at), HALVO_F("message_count", message_count),
             HALVO_F("has_unread", has_unread), HALVO_F("has_attachments", has_attachments),
             HALVO_F("label_ids", label_ids))

struct EmailLabelRow {
    std::string id, name, kind;
    std::optional<nlohmann::json> color;
};
HALVO_RECORD(EmailLabelRow, HALVO_F("id", id), HALVO_F("name", name), HALVO_F("kind", kind),
             HALVO_F("color", color))

enum class ReadState { read, unread };
HALVO_ENUM(ReadState, HALVO_V(ReadState::read, "read"), HALVO_V(ReadState::unread, "unread"))
enum class LocationState { inbox, archived };
HALVO_ENUM(LocationState, HALVO_V(LocationState::inbox, "inbox"),
           HALVO_V(LocationState::archived, "archived"))

// Read with fifteen keys (five earlier forms), normalised right after reading, written with ten.
struct ViewFilters {
    std::vector<std::string> labels_in, labels_not, categories_in, categories_not;
    std::optional<ReadState> read;
    std::optional<LocationState> location;
    std::optional<bool> attachment;
    std::optional<std::string> from, recipient, subject;
    std::vector<std::string> label_ids;
    std::optional<std::string> category;
    bool unread = false, has_attachment = false, inbox_only = false;
    bool operator==(const ViewFilters&) const = default;
};
HALVO_RECORD(ViewFilters, HALVO_F("labelsIn", labels_in).dflt(),
             HALVO_F("labelsNot", labels_not).dflt(), HALVO_F("categoriesIn", categories_in).dflt(),
             HALVO_F("categoriesNot", categories_not).dflt(), HALVO_F("read", read).dflt(),
             HALVO_F("location", location).dflt(), HALVO_F("attachment", attachment).dflt(),
             HALVO_F("from", from).dflt(), HALVO_F("recipient", recipient).dflt(),
             HALVO_F("subject", subject).dflt(), HALVO_F("labelIds", label_ids).dflt().no_write(),
             HALVO_F("category", category).dflt().no_write(),
             HALVO_F("unread", unread).dflt().no_write(),
             HALVO_F("hasAttachment", has_attachment).dflt().no_write(),
             HALVO_F("inboxOnly", inbox_only).dflt().no_write())

// Folds the earlier keys into the current ones; a current key that is set wins.
void normalize(ViewFilters& f);
// Reads and normalises (the only way filters enter the code).
ViewFilters read_view_filters(const nlohmann::json& value);

struct EmailView {
    Uuid id;
    std::string name;
    ViewFilters filters;
    std::optional<std::string> icon, color;
};
HALVO_RECORD(EmailView, HALVO_F("id", id), HALVO_F("name", name), HALVO_F("filters", filters),
             HALVO_F("icon", icon), HALVO_F("color", color))

// An outbox row read by column (the subject comes from the stored compose snapshot).
struct EmailOutboxRow {
    Uuid id;
    std::string subject, status;
    std::optional<std::string> error;
    Timestamp send_after{};
};
HALVO_RECORD(EmailOutboxRow, HALVO_F("id", id), HALVO_F("subject", subject),
             HALVO_F("status", status), HALVO_F("error", error), HALVO_F("send_after", send_after))

// The same entry as the front end receives it.
struct EmailOutboxEntry {
    Uuid id;
    std::string subject, status;
    std::optional<std::string> error;
    Timestamp send_after{};
};
HALVO_RECORD(EmailOutboxEntry, HALVO_F("id", id), HALVO_F("subject", subject),
             HALVO_F("status", status), HALVO_F("error", error), HALVO_F("sendAfter", send_after))

struct ComposeAttachment {
    std::string name, mime, bytes_b64;
};
HALVO_RECORD(ComposeAttachment, HALVO_F("name", name), HALVO_F("mime", mime),
             HALVO_F("bytesB64", bytes_b64))

struct ComposeInput {
    std::vector<std::string> to, cc, bcc;
    std::string subject, body_html;
    std::vector<ComposeAttachment> attachments;
    std::optional<std::string> reply_to_message_id, thread_id;
};
HALVO_RECORD(ComposeInput, HALVO_F("to", to).dflt(), HALVO_F("cc", cc).dflt(),
             HALVO_F("bcc", bcc).dflt(), HALVO_F("subject", subject).dflt(),
             HALVO_F("bodyHtml", body_html).dflt(), HALVO_F("attachments", attachments).dflt(),
             HALVO_F("replyToMessageId", reply_to_message_id).dflt(),
             HALVO_F("threadId", thread_id).dflt())

}  // namespace halvo::records
