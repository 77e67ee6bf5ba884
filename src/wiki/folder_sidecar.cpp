// The folder sidecar: its read form (unknown keys ignored, a non-boolean `archived` refused), its
// written form (icon, icon_color, archived: true, each only when set) and the two commands.
#include "wiki/folder_sidecar.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "core/error.hpp"
#include "core/text.hpp"
#include "core/yaml.hpp"
#include "platform/fs_guarded.hpp"
#include "vault/space_path.hpp"
#include "watcher/space_write.hpp"

namespace halvo::wiki {
namespace fs = std::filesystem;

std::string folder_sidecar_rel(std::string_view folder_rel) {
    while (!folder_rel.empty() && folder_rel.front() == '/') folder_rel.remove_prefix(1);
    while (!folder_rel.empty() && folder_rel.back() == '/') folder_rel.remove_suffix(1);
    if (folder_rel.empty()) return kFolderSidecarName;
    return std::string(folder_rel) + "/" + kFolderSidecarName;
}

std::optional<records::FolderAppearance> read_folder_meta(const fs::path& space_folder,
                                                          const std::string& folder_rel) {
    auto text = platform::read_file_beneath(space_folder, folder_sidecar_rel(folder_rel));
    if (!text || !text::is_valid_utf8(*text)) return std::nullopt;
    try {
        // A document that is not a mapping (empty, a scalar, a list) is no sidecar.
        auto doc = yaml::parse(*text);
        if (!doc || doc->kind != yaml::Node::Kind::Mapping) return std::nullopt;
        auto meta = yaml::read<records::FolderMeta>(*text);
        return records::FolderAppearance{folder_rel, meta.icon, meta.icon_color, meta.archived};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

namespace {

// The folder must already be there: the sidecar never creates it (nor follows a link to it).
void require_folder(const fs::path& space_folder, const std::string& folder_rel) {
    struct stat st {};
    const auto abs = folder_rel.empty() ? space_folder : space_folder / folder_rel;
    if (::lstat(abs.c_str(), &st) != 0)
        throw Error(std::error_code(errno, std::generic_category()).message());
    if (!S_ISDIR(st.st_mode))
        throw Error(std::error_code(ENOTDIR, std::generic_category()).message());
}

std::string trimmed_folder(std::string_view rel) {
    while (!rel.empty() && rel.front() == '/') rel.remove_prefix(1);
    while (!rel.empty() && rel.back() == '/') rel.remove_suffix(1);
    return std::string(rel);
}

}  // namespace

void write_folder_meta(const DocServices& svc, const db::Pool& pool, const SpaceContext& ctx,
                       const identity::LocalUser& person, const std::string& folder_rel,
                       const std::optional<std::string>& icon,
                       const std::optional<std::string>& icon_color, bool archived) {
    const auto folder = trimmed_folder(folder_rel);
    const auto rel = folder_sidecar_rel(folder);
    const auto abs = ctx.folder / rel;
    if (icon || icon_color || archived) {
        records::FolderMeta meta{icon, icon_color,
                                 archived ? std::optional<bool>(true) : std::nullopt};
        const auto text = yaml::write(meta);
        require_folder(ctx.folder, folder);
        watcher::write_space_file(ctx.folder, abs, text);
        index_written(svc, pool, ctx, person, rel);
        return;
    }
    // A sidecar reached through a linked folder belongs to another tree: it is never removed.
    if (auto refusal = watcher::refusal_of(watcher::find_link_on_way(ctx.folder, abs), abs))
        throw *refusal;
    struct stat st {};
    if (::lstat(abs.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    if (::unlink(abs.c_str()) != 0)
        throw Error(std::error_code(errno, std::generic_category()).message());
    forget_vanished_path(svc, pool, ctx, person, rel);
}

namespace {

struct FolderTarget {
    SpaceContext ctx;
    identity::LocalUser person;
    std::string folder;
};

FolderTarget load_target(const db::Pool& pool, const Uuid& space_id, const std::string& dir_rel,
                         const char* root_refusal) {
    auto folder = vault::normalize_rel_path(dir_rel);
    if (folder.empty()) throw Error(root_refusal);
    auto ctx = load_space_context(pool, space_id);
    auto person = require_local_identity(pool);
    return {std::move(ctx), std::move(person), std::move(folder)};
}

}  // namespace

void set_folder_appearance(const DocServices& svc, const db::Pool& pool, const Uuid& space_id,
                           const std::string& dir_rel, const std::optional<std::string>& icon,
                           const std::optional<std::string>& icon_color) {
    auto t = load_target(pool, space_id, dir_rel, "cannot style the root");
    auto old = read_folder_meta(t.ctx.folder, t.folder);
    const bool archived = old && old->archived.value_or(false);
    write_folder_meta(svc, pool, t.ctx, t.person, t.folder, icon, icon_color, archived);
}

void set_folder_archived(const DocServices& svc, const db::Pool& pool, const Uuid& space_id,
                         const std::string& dir_rel, bool archived) {
    auto t = load_target(pool, space_id, dir_rel, "cannot archive the root");
    auto old = read_folder_meta(t.ctx.folder, t.folder);
    write_folder_meta(svc, pool, t.ctx, t.person, t.folder, old ? old->icon : std::nullopt,
                      old ? old->icon_color : std::nullopt, archived);
}

}  // namespace halvo::wiki
