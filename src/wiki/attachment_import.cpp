// resolve_attached_files with the small services it needs of the agent, channel and profile
// subsystems (link readers, the thread's home project, the home project's cloud channel), built
// here at the lowest module its callers share.
#include "wiki/attachment_import.hpp"

#include <iostream>
#include <set>

#include "cloud/attachment_download.hpp"
#include "core/best_effort.hpp"
#include "core/error.hpp"
#include "vault/space_path.hpp"
#include "wiki/project_folder.hpp"
#include "wiki/uploads.hpp"

namespace halvo::wiki {
namespace fs = std::filesystem;

namespace {

// Every "[label](<scheme>target)" link in order: the label from the nearest "[" before "](", the
// target up to the closing ")".
template <class Accept>
std::vector<std::pair<std::string, std::string>> links_with(std::string_view text,
                                                            std::string_view scheme,
                                                            Accept accept) {
    std::vector<std::pair<std::string, std::string>> out;
    std::set<std::string> seen;
    const std::string opener = "](" + std::string(scheme);
    for (std::size_t at = text.find(opener); at != std::string_view::npos;
         at = text.find(opener, at + 1)) {
        auto start = at + opener.size();
        auto close = text.find(')', start);
        if (close == std::string_view::npos) break;
        auto bracket = text.rfind('[', at);
        if (bracket == std::string_view::npos) continue;
        auto target = accept(text.substr(start, close - start));
        if (!target || !seen.insert(*target).second) continue;
        std::string label(text.substr(bracket + 1, at - bracket - 1));
        out.emplace_back(label.empty() ? "attachment" : label, *target);
    }
    return out;
}

bool file_exists(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

std::vector<std::string> conversation_texts(const db::Pool& pool, const AttachmentThread& thread) {
    std::vector<std::string> texts;
    try {
        std::optional<db::Result> rows;
        if (thread.channel_id) {
            rows = pool.query(
                "select content from messages where channel_id = $1 order by channel_seq desc "
                "limit 30",
                {*thread.channel_id});
        } else if (thread.home_project_id) {
            auto channel = pool.query_opt("select channel_id from home_projects where id = $1",
                                          {*thread.home_project_id});
            if (channel && !channel->is_null("channel_id"))
                rows = pool.query(
                    "select content from channel_messages_cache where channel_id = $1 order by "
                    "channel_seq desc limit 30",
                    {channel->uuid("channel_id")});
        }
        if (rows)
            for (const auto& r : *rows) texts.push_back(r.text("content"));
    } catch (const std::exception&) {
        texts.clear();
    }
    return texts;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> attachment_link_refs(std::string_view text) {
    return links_with(text, "attachment:", [](std::string_view id) -> std::optional<std::string> {
        if (id.empty() || id.size() > 128) return std::nullopt;
        for (char c : id)
            if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_'))
                return std::nullopt;
        return std::string(id);
    });
}

std::vector<std::pair<std::string, std::string>> upload_link_refs(std::string_view text) {
    return links_with(text, "upload:", [](std::string_view raw) -> std::optional<std::string> {
        auto path = vault::SpacePath::try_parse(raw);
        if (!path || path->str().rfind("uploads/", 0) != 0) return std::nullopt;
        return path->str();
    });
}

std::optional<Uuid> thread_home_project(const db::Pool& pool, const AttachmentThread& thread) {
    if (thread.home_project_id) return thread.home_project_id;
    if (!thread.channel_id) return std::nullopt;
    try {
        if (auto r = pool.query_opt("select id from home_projects where channel_id = $1",
                                    {*thread.channel_id}))
            return r->uuid("id");
        if (auto r = pool.query_opt("select home_project_id from channels where id = $1",
                                    {*thread.channel_id});
            r && !r->is_null("home_project_id"))
            return r->uuid("home_project_id");
    } catch (const std::exception&) {
        log_best_effort_failure("halvo_lib::wiki", "finding the thread's home project");
    }
    return std::nullopt;
}

std::vector<AttachedFile> resolve_attached_files(cloud::SessionAccess& access, const db::Pool& pool,
                                                 const spaces::StorageServices& storage_services,
                                                 const AttachmentThread& thread,
                                                 const FileChangedNotifier& notify) {
    std::vector<std::pair<std::string, std::string>> attachments, uploads;
    std::set<std::string> seen_ids, seen_paths;
    for (const auto& text : conversation_texts(pool, thread)) {
        for (auto& ref : attachment_link_refs(text))
            if (seen_ids.insert(ref.second).second) attachments.push_back(ref);
        for (auto& ref : upload_link_refs(text))
            if (seen_paths.insert(ref.second).second) uploads.push_back(ref);
    }
    std::vector<AttachedFile> out;
    if (attachments.empty() && uploads.empty()) return out;

    auto home = thread_home_project(pool, thread);
    if (!home) {
        for (auto& [label, id] : attachments) out.push_back({label, id, std::nullopt});
        return out;
    }
    std::optional<fs::path> folder;
    try {
        folder = require_home_project_folder(pool, storage_services, *home).path;
    } catch (const std::exception&) {
        log_best_effort_failure("halvo_lib::wiki", "finding the home project's folder");
    }
    for (auto& [label, path] : uploads) {
        std::optional<fs::path> abs;
        if (folder && file_exists(*folder / path)) abs = *folder / path;
        out.push_back({label, path, abs});
    }
    for (auto& [label, id] : attachments) {
        if (folder) {
            try {
                auto row = pool.query_opt(
                    "select rel_path from attachment_uploads where attachment_id = $1", {id});
                if (row && file_exists(*folder / row->text("rel_path"))) {
                    out.push_back({label, id, *folder / row->text("rel_path")});
                    continue;
                }
            } catch (const std::exception&) {
                log_best_effort_failure("halvo_lib::wiki",
                                        "looking up an attachment stored earlier");
            }
        }
        cloud::AttachmentBytes got;
        try {
            got = cloud::download_attachment(access, id);
        } catch (const std::exception& e) {
            std::cerr << "attachment " << id << " download failed: " << display_chain(e) << "\n";
            out.push_back({label, id, std::nullopt});
            continue;
        }
        SavedUpload saved;
        try {
            saved = save_upload(pool, storage_services, *home, label, got.bytes);
        } catch (const std::exception& e) {
            std::cerr << "attachment " << id << " materialize failed: " << display_chain(e) << "\n";
            out.push_back({label, id, std::nullopt});
            continue;
        }
        try {
            pool.execute(
                "insert into attachment_uploads (attachment_id, home_project_id, rel_path) values "
                "($1, $2, $3) on conflict (attachment_id) do update set home_project_id = $2, "
                "rel_path = $3",
                {id, *home, saved.upload_path});
        } catch (const std::exception&) {
            log_best_effort_failure("halvo_lib::wiki",
                                    "remembering where an attachment was stored");
        }
        if (notify) notify(saved.space_id, saved.space_rel_path);
        out.push_back({label, id, saved.absolute_path});
    }
    return out;
}

}  // namespace halvo::wiki
