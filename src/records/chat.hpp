// Chat records: the cloud's channel, peer and message records, the channel and message entries
// handed to the front end and the agents, live chat events, and the mirror rows read back.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/record.hpp"

namespace halvo::records {

// ---- the cloud chat wire model ---------------------------------------------------------------

struct CloudPeer {
    std::string workos_user_id;
    std::optional<std::string> name, email, display_name, org_name;
};
HALVO_RECORD(CloudPeer, HALVO_F("workosUserId", workos_user_id), HALVO_F("name", name),
             HALVO_F("email", email), HALVO_F("displayName", display_name),
             HALVO_F("orgName", org_name))

struct CloudChannel {
    Uuid id;
    std::optional<std::string> dm_key, project_uid, space_project_id, title;
    std::int64_t seq = 0;
    std::vector<CloudPeer> peers;
    std::optional<std::string> display_name;
    std::int64_t unread = 0;
    std::optional<std::int64_t> last_read_seq;
    std::int64_t mentions = 0;
    std::optional<std::string> visibility, notify_level;
    // Kept as text: a value that does not parse counts as none where it is used.
    std::optional<std::string> muted_until, archived_at;
    std::optional<std::string> type;
    std::vector<nlohmann::json> orgs;
    std::optional<std::int64_t> frozen_seq;
    bool host_deleted = false;
};
HALVO_RECORD(CloudChannel, HALVO_F("id", id), HALVO_F("dmKey", dm_key),
             HALVO_F("projectUid", project_uid), HALVO_F("spaceProjectId", space_project_id),
             HALVO_F("title", title), HALVO_F("seq", seq), HALVO_F("peers", peers).dflt(),
             HALVO_F("displayName", display_name), HALVO_F("unread", unread),
             HALVO_F("lastReadSeq", last_read_seq), HALVO_F("mentions", mentions).dflt(),
             HALVO_F("visibility", visibility), HALVO_F("notifyLevel", notify_level),
             HALVO_F("mutedUntil", muted_until), HALVO_F("archivedAt", archived_at),
             HALVO_F("type", type), HALVO_F("orgs", orgs).dflt(), HALVO_F("frozenSeq", frozen_seq),
             HALVO_F("hostDeleted", host_deleted).dflt())

struct CloudMessage {
    Uuid id;
    Uuid channel_id;
    std::optional<std::int64_t> channel_seq;
    std::string author_id;
    std::string content;
    Uuid client_msg_id;
    std::string created_at;  // verbatim as the cloud serves it
    std::optional<std::string> author_type, state;
    std::optional<Uuid> reply_to;
    std::optional<std::string> edited_at;
    std::optional<nlohmann::json> metadata;  // a JSON null is no value
    std::vector<std::string> thread_followers;
    bool broadcast = false;
};
HALVO_RECORD(CloudMessage, HALVO_F("id", id), HALVO_F("channelId", channel_id),
             HALVO_F("channelSeq", channel_seq), HALVO_F("authorId", author_id),
             HALVO_F("content", content), HALVO_F("clientMsgId", client_msg_id),
             HALVO_F("createdAt", created_at), HALVO_F("authorType", author_type).dflt(),
             HALVO_F("state", state).dflt(), HALVO_F("replyTo", reply_to).dflt(),
             HALVO_F("editedAt", edited_at).dflt(), HALVO_F("metadata", metadata).dflt(),
             HALVO_F("threadFollowers", thread_followers).dflt(),
             HALVO_F("broadcast", broadcast).dflt())

struct CloudReaction {
    Uuid message_id;
    std::string participant_id;
    std::string emoji;
};
HALVO_RECORD(CloudReaction, HALVO_F("messageId", message_id),
             HALVO_F("participantId", participant_id), HALVO_F("emoji", emoji))

struct FetchPage {
    std::vector<CloudMessage> messages;
    std::vector<CloudReaction> reactions;
};
HALVO_RECORD(FetchPage, HALVO_F("messages", messages), HALVO_F("reactions", reactions).dflt())

// The answer of the thread listing and locate routes: a page, or a bare list of messages.
struct ThreadTranscriptPayload {
    std::variant<FetchPage, std::vector<CloudMessage>> value;
};
HALVO_UNTAGGED(ThreadTranscriptPayload)

struct StartTurnResp {
    std::string turn_id;
    CloudMessage message;
    bool existed = false;
    std::int64_t chain_depth = 0;
};
HALVO_RECORD(StartTurnResp, HALVO_F("turnId", turn_id), HALVO_F("message", message),
             HALVO_F("existed", existed).dflt(), HALVO_F("chainDepth", chain_depth).dflt())

// One "data:" record of the live chat event stream; `payload` is read again by `kind`.
struct SseData {
    std::optional<Uuid> channel_id;
    std::int64_t event_seq = 0;
    std::string kind;
    nlohmann::json payload;
};
HALVO_RECORD(SseData, HALVO_F("channelId", channel_id), HALVO_F("eventSeq", event_seq),
             HALVO_F("kind", kind), HALVO_F("payload", payload))

struct ReactionEvent {
    Uuid message_id;
    std::string participant_id, emoji, op;
};
HALVO_RECORD(ReactionEvent, HALVO_F("messageId", message_id),
             HALVO_F("participantId", participant_id), HALVO_F("emoji", emoji), HALVO_F("op", op))

struct ReadEvent {
    std::string participant_id;
    std::int64_t last_read_seq = 0;
    bool rewind = false;
    std::int64_t mentions = 0;
    std::int64_t unread = 0;
};
HALVO_RECORD(ReadEvent, HALVO_F("participantId", participant_id),
             HALVO_F("lastReadSeq", last_read_seq), HALVO_F("rewind", rewind),
             HALVO_F("mentions", mentions), HALVO_F("unread", unread))

struct DeleteEvent {
    std::vector<Uuid> ids;
};
HALVO_RECORD(DeleteEvent, HALVO_F("ids", ids))

struct PresenceEvent {
    std::string user_id;
    bool online = false;
};
HALVO_RECORD(PresenceEvent, HALVO_F("userId", user_id), HALVO_F("online", online))

// ---- records for the front end and the agents -------------------------------------------------

struct DmPeer {
    std::string id;
    std::optional<std::string> name, email, display_name, org_name;
};
HALVO_RECORD(DmPeer, HALVO_F("id", id), HALVO_F("name", name), HALVO_F("email", email),
             HALVO_F("displayName", display_name), HALVO_F("orgName", org_name))

struct DmPeerRef {
    std::string user_id;
    std::optional<std::string> workspace_id;
};
HALVO_RECORD(DmPeerRef, HALVO_F("userId", user_id), HALVO_F("workspaceId", workspace_id))

struct DmChannelEntry {
    Uuid id;
    std::optional<std::string> dm_key;
    std::vector<DmPeer> peers;
    std::optional<std::string> display_name;
    std::int64_t last_seq = 0;
    std::int64_t last_read_seq = 0;
    std::int64_t unread = 0;
    Timestamp updated_at{};
    std::optional<std::string> notify_level;
    std::optional<Timestamp> muted_until;
    std::string kind;  // "dm" or "shared"
    std::optional<std::string> title;
    nlohmann::json orgs = nlohmann::json::array();
    std::optional<std::int64_t> frozen_seq;
    bool host_deleted = false;
    std::optional<Timestamp> archived_at;
    std::int64_t mentions = 0;
};
HALVO_RECORD(DmChannelEntry, HALVO_F("id", id), HALVO_F("dmKey", dm_key), HALVO_F("peers", peers),
             HALVO_F("displayName", display_name), HALVO_F("lastSeq", last_seq),
             HALVO_F("lastReadSeq", last_read_seq), HALVO_F("unread", unread),
             HALVO_F("updatedAt", updated_at), HALVO_F("notifyLevel", notify_level),
             HALVO_F("mutedUntil", muted_until), HALVO_F("kind", kind), HALVO_F("title", title),
             HALVO_F("orgs", orgs), HALVO_F("frozenSeq", frozen_seq),
             HALVO_F("hostDeleted", host_deleted), HALVO_F("archivedAt", archived_at),
             HALVO_F("mentions", mentions))

struct ProjectChannelEntry {
    Uuid id;
    std::optional<std::string> project_uid, space_project_id, title;
    std::int64_t last_seq = 0, last_read_seq = 0, unread = 0, mentions = 0;
    std::optional<std::string> visibility, notify_level;
    std::optional<Timestamp> muted_until, archived_at;
};
HALVO_RECORD(ProjectChannelEntry, HALVO_F("id", id), HALVO_F("projectUid", project_uid),
             HALVO_F("spaceProjectId", space_project_id), HALVO_F("title", title),
             HALVO_F("lastSeq", last_seq), HALVO_F("lastReadSeq", last_read_seq),
             HALVO_F("unread", unread), HALVO_F("mentions", mentions),
             HALVO_F("visibility", visibility), HALVO_F("notifyLevel", notify_level),
             HALVO_F("mutedUntil", muted_until), HALVO_F("archivedAt", archived_at))

struct ChannelHistoryMessage {
    Uuid id;
    std::int64_t channel_seq = 0;
    std::string author_type, author_id;
    std::optional<Uuid> reply_to;
    std::string content;
    std::string created_at;
};
HALVO_RECORD(ChannelHistoryMessage, HALVO_F("id", id), HALVO_F("channelSeq", channel_seq),
             HALVO_F("authorType", author_type), HALVO_F("authorId", author_id),
             HALVO_F("replyTo", reply_to), HALVO_F("content", content),
             HALVO_F("createdAt", created_at))

// Built as a parsed value (rec::to_value), so its text has the keys in byte order.
struct ChannelReplyMessage {
    Uuid id;
    std::optional<std::int64_t> channel_seq;
    std::string author_type, author_id;
    std::optional<std::string> author_name;
    std::string content, state, created_at;
};
HALVO_RECORD(ChannelReplyMessage, HALVO_F("id", id), HALVO_F("channelSeq", channel_seq),
             HALVO_F("authorType", author_type), HALVO_F("authorId", author_id),
             HALVO_F("authorName", author_name), HALVO_F("content", content),
             HALVO_F("state", state), HALVO_F("createdAt", created_at))

struct MessageLocation {
    std::optional<std::int64_t> seq;
    std::optional<std::string> reply_to;
};
HALVO_RECORD(MessageLocation, HALVO_F("seq", seq), HALVO_F("replyTo", reply_to))

struct ChannelsChangedEvent {
    std::string kind;
    std::optional<Uuid> channel_id;
};
HALVO_RECORD(ChannelsChangedEvent, HALVO_F("kind", kind), HALVO_F("channelId", channel_id))

struct TurnAdoptedEvent {
    std::string channel_id, root, thread_id;
};
HALVO_RECORD(TurnAdoptedEvent, HALVO_F("channelId", channel_id), HALVO_F("root", root),
             HALVO_F("threadId", thread_id))

struct NotificationClick {
    std::string notification_class;  // "dm", "mention", "threadReply", ...
    std::optional<std::string> channel_id, message_id, thread_root_id, agent_thread_id, project_id;
};
HALVO_RECORD(NotificationClick, HALVO_F("class", notification_class),
             HALVO_F("channelId", channel_id), HALVO_F("messageId", message_id),
             HALVO_F("threadRootId", thread_root_id), HALVO_F("agentThreadId", agent_thread_id),
             HALVO_F("projectId", project_id))

// ---- rows of the local chat mirrors -----------------------------------------------------------

struct MirrorMessageRow {
    Uuid id;
    Uuid channel_id;
    std::optional<std::int64_t> channel_seq;
    std::string author_type, author_id;
    std::optional<Uuid> reply_to;
    std::string content, state;
    Uuid client_msg_id;
    std::string created_at;
    std::optional<std::string> edited_at;
    std::optional<nlohmann::json> metadata;
    bool broadcast = false;
    std::int64_t reply_count = 0;
    std::optional<nlohmann::json> reply_authors;
    std::optional<std::string> last_reply_at;
};
HALVO_RECORD(MirrorMessageRow, HALVO_F("id", id), HALVO_F("channel_id", channel_id),
             HALVO_F("channel_seq", channel_seq), HALVO_F("author_type", author_type),
             HALVO_F("author_id", author_id), HALVO_F("reply_to", reply_to),
             HALVO_F("content", content), HALVO_F("state", state),
             HALVO_F("client_msg_id", client_msg_id), HALVO_F("created_at", created_at),
             HALVO_F("edited_at", edited_at), HALVO_F("metadata", metadata),
             HALVO_F("broadcast", broadcast), HALVO_F("reply_count", reply_count),
             HALVO_F("reply_authors", reply_authors), HALVO_F("last_reply_at", last_reply_at))

struct HistoryMessageRow {
    Uuid id;
    std::int64_t channel_seq = 0;
    std::string author_type, author_id;
    std::optional<Uuid> reply_to;
    std::string content, created_at;
};
HALVO_RECORD(HistoryMessageRow, HALVO_F("id", id), HALVO_F("channel_seq", channel_seq),
             HALVO_F("author_type", author_type), HALVO_F("author_id", author_id),
             HALVO_F("reply_to", reply_to), HALVO_F("content", content),
             HALVO_F("created_at", created_at))

struct ThreadReplyRow {
    Uuid id;
    std::optional<std::int64_t> channel_seq;
    std::string author_type, author_id, content, state, created_at;
};
HALVO_RECORD(ThreadReplyRow, HALVO_F("id", id), HALVO_F("channel_seq", channel_seq),
             HALVO_F("author_type", author_type), HALVO_F("author_id", author_id),
             HALVO_F("content", content), HALVO_F("state", state),
             HALVO_F("created_at", created_at))

struct LocalChannelRow {
    Uuid id;
    std::string type;
    std::optional<std::string> title;
    std::string project_name;
};
HALVO_RECORD(LocalChannelRow, HALVO_F("id", id), HALVO_F("type", type), HALVO_F("title", title),
             HALVO_F("project_name", project_name))

struct ReactionRow {
    Uuid message_id;
    std::string participant_id, emoji;
};
HALVO_RECORD(ReactionRow, HALVO_F("message_id", message_id),
             HALVO_F("participant_id", participant_id), HALVO_F("emoji", emoji))

struct ChannelPinRow {
    Uuid channel_id;
    std::string doc_id;
    bool always_load = false;
    Timestamp created_at{};
};
HALVO_RECORD(ChannelPinRow, HALVO_F("channel_id", channel_id), HALVO_F("doc_id", doc_id),
             HALVO_F("always_load", always_load), HALVO_F("created_at", created_at))

}  // namespace halvo::records
