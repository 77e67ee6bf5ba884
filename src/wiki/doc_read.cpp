// Reading documents: the page record of a text, the read in a Space with the guarded self-heal of
// a vanished page, the raw read and the file facts.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>

#include "core/best_effort.hpp"
#include "core/error.hpp"
#include "core/text.hpp"
#include "core/timestamp.hpp"
#include "platform/fs.hpp"
#include "vault/front_matter.hpp"
#include "vault/space_path.hpp"
#include "watcher/pull_landing.hpp"
#include "wiki/doc_ops.hpp"
#include "wiki/doc_text.hpp"
#include "wiki/doc_write.hpp"

namespace halvo::wiki {
namespace fs = std::filesystem;

DocRecord doc_record_of(const std::string& rel, std::string_view text) {
    DocRecord r;
    const auto fm = vault::parse_front_matter(text).value_or(Frontmatter{});
    auto [props, prop_data] = read_doc_props(text);
    r.doc_id = fm.id.value_or("");
    r.rel_path = rel;
    r.type = fm.type.value_or("doc");
    r.title = fm.title.value_or("");
    r.body = vault::split_front_matter(text).body;
    r.archived = fm.archived.value_or(false);
    r.icon = fm.icon;
    r.icon_color = fm.icon_color;
    r.props = std::move(props);
    r.prop_data = std::move(prop_data);
    r.save_base = doc_fingerprint(text);
    return r;
}

namespace {

bool is_folder(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The delete converge's guards: a missing file counts as deleted only when the Space folder is
// there, no pull is landing and the sync engine does not hold the path.
bool deletion_is_real(const DocServices& svc, const SpaceContext& ctx, const std::string& rel) {
    if (!is_folder(ctx.folder)) return false;
    if (watcher::pull_is_landing(ctx.space.id)) return false;
    if (svc.held && svc.held->is_held(ctx.space.id, rel)) return false;
    return true;
}

}  // namespace

DocRecord read_doc_in_space(const DocServices& svc, const db::Pool& pool, const Uuid& space_id,
                            std::string_view raw_path) {
    const std::string rel = vault::normalize_rel_path(raw_path);
    const auto ctx = load_space_context(pool, space_id);
    std::string text;
    try {
        text = read_space_text(ctx, rel);
    } catch (const Error&) {
        struct stat st {};
        const bool missing =
            !rel.empty() && ::lstat((ctx.folder / rel).c_str(), &st) != 0 && errno == ENOENT;
        if (!missing || !deletion_is_real(svc, ctx, rel)) throw;
        std::optional<identity::LocalUser> person;
        try {
            person = require_local_identity(pool);
        } catch (const std::exception&) {
            log_best_effort_failure("halvo_lib::wiki",
                                    "finding the local identity for the vanished document");
        }
        if (person) {
            try {
                forget_vanished_path(svc, pool, ctx, *person, rel);
            } catch (const std::exception& e) {
                std::string what = e.what();
                if (auto* err = dynamic_cast<const Error*>(&e)) what = err->outermost();
                std::cerr << "read_doc: self-heal of " << rel << " failed: " << what << std::endl;
            }
        }
        throw Error(kDocDeleted);
    }
    return doc_record_of(rel, text);
}

std::string read_doc_raw(const db::Pool& pool, const Uuid& space_id, std::string_view raw_path) {
    const std::string rel = vault::normalize_rel_path(raw_path);
    const auto ctx = load_space_context(pool, space_id);
    return read_space_text(ctx, rel);
}

FileInfo file_info(const db::Pool& pool, const Uuid& space_id, std::string_view raw_path) {
    const std::string rel = non_root_path(raw_path);
    const auto ctx = load_space_context(pool, space_id);
    platform::UniqueFd root(::open(ctx.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root) throw Error(std::strerror(errno));
    auto fd = platform::open_beneath(root.get(), rel, O_PATH);
    if (!fd) throw Error(std::strerror(errno));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) throw Error(std::strerror(errno));
    FileInfo info;
    info.size = static_cast<std::uint64_t>(st.st_size);
    const auto mtime = std::chrono::sys_seconds(std::chrono::seconds(st.st_mtim.tv_sec)) +
                       std::chrono::nanoseconds(st.st_mtim.tv_nsec);
    info.modified = format_rfc3339_offset(Timestamp(mtime));
    return info;
}

}  // namespace halvo::wiki
