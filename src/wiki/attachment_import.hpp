// Attachment import for agent sessions: the file links of a thread's last messages made available
// as files in the home project's folder (chat attachments downloaded and stored as uploads once,
// remembered in `attachment_uploads`), one entry per link for the session's instructions.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cloud/session.hpp"
#include "core/ids.hpp"
#include "db/pool.hpp"
#include "spaces/storage.hpp"

namespace halvo::wiki {

// `attachment_link_refs`: (label, id) per "[label](attachment:id)" link, ids of 1 to 128 ASCII
// letters, digits, "-" or "_", first occurrence only; an empty label reads "attachment".
std::vector<std::pair<std::string, std::string>> attachment_link_refs(std::string_view text);
// `upload_link_refs`: (label, path) per "[label](upload:path)" link whose path is a valid
// Space-relative path under "uploads/", first occurrence only.
std::vector<std::pair<std::string, std::string>> upload_link_refs(std::string_view text);

// The fields of the `agent_threads` row the launcher hands in.
struct AttachmentThread {
    std::optional<Uuid> home_project_id;
    std::optional<Uuid> channel_id;
};

// `thread_home_project`: the row's home project, else the home project of its channel (by the
// cloud channel id of `home_projects`, then by the local `channels` row); failures count as none.
std::optional<Uuid> thread_home_project(const db::Pool& pool, const AttachmentThread& thread);

struct AttachedFile {
    std::string label;
    std::string reference;  // the attachment id or the upload path
    std::optional<std::filesystem::path> absolute_path;
};

using FileChangedNotifier = std::function<void(const Uuid& space, const std::string& rel_path)>;

// `resolve_attached_files`: upload links first, then attachment links, in the order found in the
// last 30 messages, newest first. Never fails: an entry whose file is not available has no path
// (a failed download or store writes one line to standard error).
std::vector<AttachedFile> resolve_attached_files(cloud::SessionAccess& access, const db::Pool& pool,
                                                 const spaces::StorageServices& storage_services,
                                                 const AttachmentThread& thread,
                                                 const FileChangedNotifier& notify);

}  // namespace halvo::wiki
