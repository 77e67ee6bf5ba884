// Chat directory records: people, project agents and projects of the organisation, search,
// mention, thread and inbox records, membership, presence, circles and rings, sidebar rows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/record.hpp"

namespace halvo::records {

using OptText = std::optional<std::string>;

struct DirectoryPerson {
    OptText user_id, name, email;
    std::string role, status;
    OptText title, orb_color;
    std::vector<std::string> project_uids;
};
HALVO_RECORD(DirectoryPerson, HALVO_F("userId", user_id), HALVO_F("name", name),
             HALVO_F("email", email), HALVO_F("role", role), HALVO_F("status", status),
             HALVO_F("title", title), HALVO_F("orbColor", orb_color),
             HALVO_F("projectUids", project_uids))

struct DirectoryTool {
    std::string kind, ref, name;
    OptText icon;
};
HALVO_RECORD(DirectoryTool, HALVO_F("kind", kind), HALVO_F("ref", ref), HALVO_F("name", name),
             HALVO_F("icon", icon))

struct DirectoryAgent {
    std::string mention_id, project_uid;
    OptText name, project_name;
    std::string channel_id;
    OptText space_project_id;
    bool has_avatar = false;
    OptText default_driver, default_model;
    bool joined = false;
    std::string visibility;
    OptText last_activity_at;
    std::vector<DirectoryTool> tools;
};
HALVO_RECORD(DirectoryAgent, HALVO_F("mentionId", mention_id), HALVO_F("projectUid", project_uid),
             HALVO_F("name", name), HALVO_F("projectName", project_name),
             HALVO_F("channelId", channel_id), HALVO_F("spaceProjectId", space_project_id),
             HALVO_F("hasAvatar", has_avatar), HALVO_F("defaultDriver", default_driver),
             HALVO_F("defaultModel", default_model), HALVO_F("joined", joined),
             HALVO_F("visibility", visibility), HALVO_F("lastActivityAt", last_activity_at),
             HALVO_F("tools", tools).dflt())

struct DirectoryProject {
    std::string channel_id, project_uid;
    OptText title;
    std::int64_t members = 0;
    bool joined = false;
    std::string visibility;
    OptText space_project_id;
};
HALVO_RECORD(DirectoryProject, HALVO_F("channelId", channel_id), HALVO_F("projectUid", project_uid),
             HALVO_F("title", title), HALVO_F("members", members), HALVO_F("joined", joined),
             HALVO_F("visibility", visibility), HALVO_F("spaceProjectId", space_project_id))

struct OrgDirectory {
    std::vector<DirectoryPerson> people;
    std::vector<DirectoryAgent> agents;
    std::vector<DirectoryProject> projects;
};
HALVO_RECORD(OrgDirectory, HALVO_F("people", people), HALVO_F("agents", agents),
             HALVO_F("projects", projects))

struct AgentIdentity {
    std::string project_uid;
    OptText name, project_name;
    bool has_avatar = false;
};
HALVO_RECORD(AgentIdentity, HALVO_F("projectUid", project_uid), HALVO_F("name", name),
             HALVO_F("projectName", project_name), HALVO_F("hasAvatar", has_avatar))

struct AgentDirectoryEntry {
    std::string mention_id, project_uid;
    OptText name, project_name, space_project_id;
    bool has_avatar = false;
};
HALVO_RECORD(AgentDirectoryEntry, HALVO_F("mentionId", mention_id),
             HALVO_F("projectUid", project_uid), HALVO_F("name", name),
             HALVO_F("projectName", project_name), HALVO_F("spaceProjectId", space_project_id),
             HALVO_F("hasAvatar", has_avatar))

struct MessageSearchHit {
    Uuid message_id, channel_id;
    std::string channel_type, conversation_label;
    OptText space_project_id;
    std::int64_t channel_seq = 0;
    std::optional<Uuid> reply_to;
    std::string author_type, author_name, snippet, created_at;
};
HALVO_RECORD(MessageSearchHit, HALVO_F("messageId", message_id), HALVO_F("channelId", channel_id),
             HALVO_F("channelType", channel_type), HALVO_F("conversationLabel", conversation_label),
             HALVO_F("spaceProjectId", space_project_id), HALVO_F("channelSeq", channel_seq),
             HALVO_F("replyTo", reply_to), HALVO_F("authorType", author_type),
             HALVO_F("authorName", author_name), HALVO_F("snippet", snippet),
             HALVO_F("createdAt", created_at))

struct MentionLogItem {
    std::int64_t id = 0;
    Uuid channel_id;
    std::string channel_type;
    OptText channel_title, space_project_id;
    Uuid message_id;
    std::string author_id, snippet;
    std::optional<Uuid> thread_root_id;
    std::string created_at;
};
HALVO_RECORD(MentionLogItem, HALVO_F("id", id), HALVO_F("channelId", channel_id),
             HALVO_F("channelType", channel_type), HALVO_F("channelTitle", channel_title),
             HALVO_F("spaceProjectId", space_project_id), HALVO_F("messageId", message_id),
             HALVO_F("authorId", author_id), HALVO_F("snippet", snippet),
             HALVO_F("threadRootId", thread_root_id), HALVO_F("createdAt", created_at))

struct ThreadSummary {
    Uuid root_message_id, channel_id;
    std::string channel_type;
    OptText channel_title, space_project_id;
    std::string root_author_type, root_author_id, root_snippet;
    std::int64_t reply_count = 0, last_activity_seq = 0, last_read_seq = 0, unread = 0;
    std::string policy;
    OptText last_reply_author_type, last_reply_author_id, last_reply_snippet;
    std::string last_activity_at;
};
HALVO_RECORD(ThreadSummary, HALVO_F("rootMessageId", root_message_id),
             HALVO_F("channelId", channel_id), HALVO_F("channelType", channel_type),
             HALVO_F("channelTitle", channel_title), HALVO_F("spaceProjectId", space_project_id),
             HALVO_F("rootAuthorType", root_author_type), HALVO_F("rootAuthorId", root_author_id),
             HALVO_F("rootSnippet", root_snippet), HALVO_F("replyCount", reply_count),
             HALVO_F("lastActivitySeq", last_activity_seq), HALVO_F("lastReadSeq", last_read_seq),
             HALVO_F("unread", unread), HALVO_F("policy", policy),
             HALVO_F("lastReplyAuthorType", last_reply_author_type),
             HALVO_F("lastReplyAuthorId", last_reply_author_id),
             HALVO_F("lastReplySnippet", last_reply_snippet),
             HALVO_F("lastActivityAt", last_activity_at))

struct InboxItemState {
    std::string item_type, item_ref, state;
    OptText snooze_until, snippet;
    std::string noted_at;
    OptText done_at;
};
HALVO_RECORD(InboxItemState, HALVO_F("itemType", item_type), HALVO_F("itemRef", item_ref),
             HALVO_F("state", state), HALVO_F("snoozeUntil", snooze_until),
             HALVO_F("snippet", snippet), HALVO_F("notedAt", noted_at), HALVO_F("doneAt", done_at))

struct Applied {
    std::string level;
    OptText muted_until;
};
HALVO_RECORD(Applied, HALVO_F("level", level), HALVO_F("mutedUntil", muted_until))

struct PublicChannel {
    Uuid id;
    OptText title, project_uid;
    std::int64_t members = 0;
    bool joined = false;
};
HALVO_RECORD(PublicChannel, HALVO_F("id", id), HALVO_F("title", title),
             HALVO_F("projectUid", project_uid), HALVO_F("members", members),
             HALVO_F("joined", joined))

struct Participant {
    std::string id, type;
    OptText name, email;
    std::string role;
    std::optional<std::int64_t> team_size;
    std::optional<bool> pending;
};
HALVO_RECORD(Participant, HALVO_F("id", id), HALVO_F("type", type), HALVO_F("name", name),
             HALVO_F("email", email), HALVO_F("role", role), HALVO_F("teamSize", team_size),
             HALVO_F("pending", pending))

struct ChannelMember {
    std::string workos_user_id;
    OptText name, email;
};
HALVO_RECORD(ChannelMember, HALVO_F("workosUserId", workos_user_id), HALVO_F("name", name),
             HALVO_F("email", email))

struct ChannelDeparture {
    Uuid channel_id;
    std::string reason;
    bool by_me = false;
    OptText by_name;
};
HALVO_RECORD(ChannelDeparture, HALVO_F("channelId", channel_id), HALVO_F("reason", reason),
             HALVO_F("byMe", by_me), HALVO_F("byName", by_name))

struct ContextRef {
    std::string kind, rel_path;
};
HALVO_RECORD(ContextRef, HALVO_F("kind", kind), HALVO_F("relPath", rel_path))

struct ImportOutcome {
    std::uint32_t imported = 0, skipped = 0;
    std::int64_t last_seq = 0;
};
HALVO_RECORD(ImportOutcome, HALVO_F("imported", imported), HALVO_F("skipped", skipped),
             HALVO_F("lastSeq", last_seq))

struct PresenceSnapshot {
    std::vector<std::string> online;
};
HALVO_RECORD(PresenceSnapshot, HALVO_F("online", online))

struct CircleParticipant {
    std::uint32_t peer_index = 0;
    std::string user_id;
};
HALVO_RECORD(CircleParticipant, HALVO_F("peerIndex", peer_index), HALVO_F("userId", user_id))

struct CircleActive {
    Uuid channel_id;
    std::string started_at;
    std::vector<CircleParticipant> participants;
};
HALVO_RECORD(CircleActive, HALVO_F("channelId", channel_id), HALVO_F("startedAt", started_at),
             HALVO_F("participants", participants))

struct CircleFrame {
    Uuid channel_id;
    bool active = false;
    std::string started_at;
    std::vector<CircleParticipant> participants;
};
HALVO_RECORD(CircleFrame, HALVO_F("channelId", channel_id), HALVO_F("active", active),
             HALVO_F("startedAt", started_at), HALVO_F("participants", participants))

struct RingFrom {
    std::string user_id, display_name;
};
HALVO_RECORD(RingFrom, HALVO_F("userId", user_id), HALVO_F("displayName", display_name))

struct RingPayload {
    Uuid channel_id;
    std::string channel_kind;
    OptText channel_name;
    RingFrom from;
    bool as_guest = false;
    OptText expires_at;
    OptText preview_sound;
};
HALVO_RECORD(RingPayload, HALVO_F("channelId", channel_id), HALVO_F("channelKind", channel_kind),
             HALVO_F("channelName", channel_name), HALVO_F("from", from),
             HALVO_F("asGuest", as_guest).dflt(), HALVO_F("expiresAt", expires_at),
             HALVO_F("previewSound", preview_sound).skip_absent())

struct RingOutcome {
    std::vector<std::string> rang, guests;
};
HALVO_RECORD(RingOutcome, HALVO_F("rang", rang), HALVO_F("guests", guests).dflt())

struct SidebarOrderRow {
    std::string item_key;
    std::optional<Uuid> section_id;
    std::int32_t position = 0;
    bool is_favorite = false;
};
HALVO_RECORD(SidebarOrderRow, HALVO_F("item_key", item_key), HALVO_F("section_id", section_id),
             HALVO_F("position", position), HALVO_F("is_favorite", is_favorite))

struct ProjectSnapshotRow {
    std::string name, project_uid;
    std::optional<Uuid> local_project_id;
    OptText channel_uid, channel_title, space_name;
};
HALVO_RECORD(ProjectSnapshotRow, HALVO_F("name", name), HALVO_F("project_uid", project_uid),
             HALVO_F("local_project_id", local_project_id), HALVO_F("channel_uid", channel_uid),
             HALVO_F("channel_title", channel_title), HALVO_F("space_name", space_name))

// An element of "projects" in the fleet health report (built as a parsed value).
struct ProjectSnapshot {
    std::string name, project_uid;
    std::optional<Uuid> local_project_id;
    OptText channel_uid, channel_title, space_name;
    std::string storage;  // "ok", "no_channel" or "space_missing"
};
HALVO_RECORD(ProjectSnapshot, HALVO_F("name", name), HALVO_F("project_uid", project_uid),
             HALVO_F("local_project_id", local_project_id), HALVO_F("channel_uid", channel_uid),
             HALVO_F("channel_title", channel_title), HALVO_F("space_name", space_name),
             HALVO_F("storage", storage))

// The channel title only where it differs from the project name; the storage verdict.
ProjectSnapshot project_snapshot(const ProjectSnapshotRow& row);

}  // namespace halvo::records
