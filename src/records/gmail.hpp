// Gmail API answers as the mirror reads them: profile, labels, thread pages and threads (headers
// or full MIME trees), history pages, drafts and attachment bytes. Unlisted keys are skipped.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/record.hpp"

namespace halvo::records {

struct GProfile {
    std::optional<std::string> history_id;
};
HALVO_RECORD(GProfile, HALVO_F("historyId", history_id))

struct GLabelList {
    std::vector<nlohmann::json> labels;  // each label object kept whole
};
HALVO_RECORD(GLabelList, HALVO_F("labels", labels).dflt())

struct GThreadRef {
    std::string id;
};
HALVO_RECORD(GThreadRef, HALVO_F("id", id))

struct GThreadList {
    std::vector<GThreadRef> threads;
    std::optional<std::string> next_page_token;
};
HALVO_RECORD(GThreadList, HALVO_F("threads", threads).dflt(),
             HALVO_F("nextPageToken", next_page_token))

struct GHeader {
    std::string name, value;
};
HALVO_RECORD(GHeader, HALVO_F("name", name), HALVO_F("value", value))

struct GPayload {
    std::vector<GHeader> headers;
};
HALVO_RECORD(GPayload, HALVO_F("headers", headers).dflt())

struct GMessage {
    std::string id;
    std::vector<std::string> label_ids;
    std::string snippet;
    std::optional<std::string> internal_date;
    std::optional<GPayload> payload;
};
HALVO_RECORD(GMessage, HALVO_F("id", id), HALVO_F("labelIds", label_ids).dflt(),
             HALVO_F("snippet", snippet).dflt(), HALVO_F("internalDate", internal_date),
             HALVO_F("payload", payload))

struct GThread {
    std::string id;
    std::optional<std::string> history_id;
    std::vector<GMessage> messages;
};
HALVO_RECORD(GThread, HALVO_F("id", id), HALVO_F("historyId", history_id),
             HALVO_F("messages", messages).dflt())

struct GPartBody {
    std::optional<std::string> attachment_id;
    std::int64_t size = 0;
    std::optional<std::string> data;  // URL-safe base64
};
HALVO_RECORD(GPartBody, HALVO_F("attachmentId", attachment_id), HALVO_F("size", size).dflt(),
             HALVO_F("data", data))

struct GPart {
    std::optional<std::string> mime_type, filename;
    std::vector<GHeader> headers;
    std::optional<GPartBody> body;
    std::vector<GPart> parts;
};
HALVO_RECORD(GPart, HALVO_F("mimeType", mime_type), HALVO_F("filename", filename),
             HALVO_F("headers", headers).dflt(), HALVO_F("body", body),
             HALVO_F("parts", parts).dflt())

struct GFullMessage {
    std::string id;
    std::vector<std::string> label_ids;
    std::string snippet;
    std::optional<std::string> internal_date;
    std::optional<GPart> payload;
};
HALVO_RECORD(GFullMessage, HALVO_F("id", id), HALVO_F("labelIds", label_ids).dflt(),
             HALVO_F("snippet", snippet).dflt(), HALVO_F("internalDate", internal_date),
             HALVO_F("payload", payload))

struct GFullThread {
    std::string id;
    std::optional<std::string> history_id;
    std::vector<GFullMessage> messages;
};
HALVO_RECORD(GFullThread, HALVO_F("id", id), HALVO_F("historyId", history_id),
             HALVO_F("messages", messages).dflt())

struct GHistoryMessageRef {
    std::optional<std::string> thread_id;
};
HALVO_RECORD(GHistoryMessageRef, HALVO_F("threadId", thread_id))

struct GHistoryItem {
    GHistoryMessageRef message;
};
HALVO_RECORD(GHistoryItem, HALVO_F("message", message))

struct GHistoryEntry {
    std::vector<GHistoryItem> messages_added, messages_deleted, labels_added, labels_removed;
};
HALVO_RECORD(GHistoryEntry, HALVO_F("messagesAdded", messages_added).dflt(),
             HALVO_F("messagesDeleted", messages_deleted).dflt(),
             HALVO_F("labelsAdded", labels_added).dflt(),
             HALVO_F("labelsRemoved", labels_removed).dflt())

struct GHistoryList {
    std::vector<GHistoryEntry> history;
    std::optional<std::string> next_page_token, history_id;
};
HALVO_RECORD(GHistoryList, HALVO_F("history", history).dflt(),
             HALVO_F("nextPageToken", next_page_token), HALVO_F("historyId", history_id))

struct GDraftMessage {
    std::string id;
};
HALVO_RECORD(GDraftMessage, HALVO_F("id", id))

struct GDraft {
    std::string id;
    std::optional<GDraftMessage> message;
};
HALVO_RECORD(GDraft, HALVO_F("id", id), HALVO_F("message", message))

struct GDraftList {
    std::vector<GDraft> drafts;
    std::optional<std::string> next_page_token;
};
HALVO_RECORD(GDraftList, HALVO_F("drafts", drafts).dflt(),
             HALVO_F("nextPageToken", next_page_token))

struct GAttachment {
    std::optional<std::string> data;
};
HALVO_RECORD(GAttachment, HALVO_F("data", data))

}  // namespace halvo::records
