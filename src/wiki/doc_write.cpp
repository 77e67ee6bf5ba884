// The guarded document write: path and Space checks, the unchanged short-cut, the base check, the
// name that follows the title, the comparison with the disk text under the path's lock, the write,
// and the index step; the raw write; the kept copies of replaced versions and their pruning.
#include "wiki/doc_write.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "core/error.hpp"
#include "core/ids.hpp"
#include "core/log.hpp"
#include "core/text.hpp"
#include "paths/paths.hpp"
#include "platform/fs.hpp"
#include "platform/fs_guarded.hpp"
#include "vault/space_path.hpp"
#include "watcher/space_write.hpp"
#include "wiki/doc_names.hpp"
#include "wiki/doc_text.hpp"

namespace halvo::wiki {
namespace fs = std::filesystem;

WriteGuard WriteGuard::from(std::optional<bool> overwrite, std::optional<std::string> base) {
    if (overwrite.value_or(false)) return {Kind::Overwrite, {}};
    if (base) return {Kind::Base, std::move(*base)};
    return {};
}

void fail_empty_path(std::string_view raw) {
    throw Error("path must not be empty: " + text::debug_quoted(raw));
}

std::string non_root_path(std::string_view raw) {
    auto rel = vault::normalize_rel_path(raw);
    if (rel.empty()) fail_empty_path(raw);
    return rel;
}

namespace {

[[noreturn]] void fail_changed() {
    throw Error(kDocChangedOnDisk);
}

struct ReadResult {
    std::optional<std::string> bytes;
    int err = 0;
};

ReadResult read_beneath(const fs::path& folder, const std::string& rel) {
    if (rel.empty()) return {std::nullopt, EISDIR};
    platform::UniqueFd root(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root) return {std::nullopt, errno};
    auto fd = platform::open_beneath(root.get(), rel, O_RDONLY | O_NONBLOCK);
    if (!fd) return {std::nullopt, errno};
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return {std::nullopt, errno};
    if (S_ISDIR(st.st_mode)) return {std::nullopt, EISDIR};
    auto bytes = platform::read_regular_fd(fd.get());
    if (!bytes) return {std::nullopt, errno ? errno : EIO};
    return {std::move(bytes), 0};
}

std::string utf8_or_throw(ReadResult r) {
    if (!r.bytes) throw Error(std::strerror(r.err));
    if (!text::is_valid_utf8(*r.bytes)) throw Error("stream did not contain valid UTF-8");
    return std::move(*r.bytes);
}

// Prunes the kept copies of one folder: the newest kKeptCopiesPerSpace stay unless older than
// kKeptCopyDays (names begin with a ULID, so they sort by age).
void prune_kept_copies(const fs::path& folder) {
    std::error_code ec;
    std::vector<std::pair<std::string, fs::path>> copies;
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        auto name = it->path().filename().string();
        if (name.size() > 27 && name[26] == '-' && Ulid::parse(name.substr(0, 26)))
            copies.emplace_back(name, it->path());
    }
    std::sort(copies.begin(), copies.end(), [](auto& a, auto& b) { return a.first > b.first; });
    const auto now_ms =
        static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                       std::chrono::system_clock::now().time_since_epoch())
                                       .count());
    const std::uint64_t max_age_ms = std::uint64_t(kKeptCopyDays) * 24 * 3600 * 1000;
    for (std::size_t i = 0; i < copies.size(); ++i) {
        auto ms = Ulid::parse(copies[i].first.substr(0, 26))->timestamp_ms();
        if (i >= kKeptCopiesPerSpace || (now_ms > ms && now_ms - ms > max_age_ms))
            fs::remove(copies[i].second, ec);
    }
}

// The last component of a Space-relative path.
std::string last_component(const std::string& rel) {
    auto slash = rel.rfind('/');
    return slash == std::string::npos ? rel : rel.substr(slash + 1);
}

}  // namespace

std::optional<std::string> read_space_file(const SpaceContext& ctx, const std::string& rel) {
    return read_beneath(ctx.folder, rel).bytes;
}

std::string read_space_text(const SpaceContext& ctx, const std::string& rel) {
    return utf8_or_throw(read_beneath(ctx.folder, rel));
}

fs::path kept_copy_folder(const DocServices& svc, const SpaceContext& ctx) {
    const bool own_folder = ctx.space.root_path && !ctx.space.root_path->empty();
    if (!own_folder) return ctx.folder / ".git" / "kaddis-overwritten";
    fs::path base;
    if (svc.external_kept_copies) {
        base = *svc.external_kept_copies;
    } else {
        auto data = paths::app_data_dir();
        if (!data) throw Error("could not resolve the app data directory");
        base = *data / "kaddis-overwritten";
    }
    return base / ctx.space.id.hyphenated();
}

std::string preserve_replaced_version(const DocServices& svc, const db::Pool& pool,
                                      const SpaceContext& ctx, const identity::LocalUser& person,
                                      const std::string& rel) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        auto before = read_beneath(ctx.folder, rel);
        if (!before.bytes) throw Error(std::strerror(before.err));
        switch (index_written(svc, pool, ctx, person, rel)) {
            case IndexResult::Changed:
            case IndexResult::Unchanged:
                break;  // the version on disk is in the repository
            case IndexResult::LocalOnly:
            case IndexResult::Skipped: {
                const fs::path folder = kept_copy_folder(svc, ctx);
                std::error_code ec;
                fs::create_directories(folder, ec);
                if (ec) throw Error(ec.message()).context("create " + folder.string());
                const std::string name = Ulid::generate().str() + "-" + last_component(rel);
                platform::GuardedWrite opt;
                opt.create_only = true;
                opt.mode = 0600;
                platform::write_file_beneath(folder, name, *before.bytes, opt);
                log::get("halvo_lib::wiki")
                    ->warn(
                        "wiki: {} is not in git; the version an overwrite replaces was kept at {}",
                        text::debug_quoted(rel), (folder / name).string());
                prune_kept_copies(folder);
                break;
            }
            case IndexResult::Unstable:
                fail_changed();
        }
        auto after = read_beneath(ctx.folder, rel);
        if (!after.bytes) throw Error(std::strerror(after.err));
        if (*after.bytes == *before.bytes) return std::move(*after.bytes);
    }
    fail_changed();
}

void replace_space_text(const SpaceContext& ctx, const std::string& rel, const std::string& text,
                        const std::optional<std::string>& expected) {
    platform::GuardedWrite opt;
    opt.expect = expected;
    if (watcher::write_space_file(ctx.folder, ctx.folder / rel, text, opt) !=
        platform::GuardedWriteResult::Written)
        fail_changed();
}

DocRecord guarded_doc_write(const DocServices& svc, const db::Pool& pool, const Uuid& space_id,
                            std::string_view raw_path, const std::string& title,
                            const std::string& body, const std::optional<nlohmann::json>& props,
                            const std::optional<nlohmann::json>& prop_data,
                            const WriteGuard& guard) {
    const std::string rel = non_root_path(raw_path);
    const auto ctx = load_space_context(pool, space_id);
    const auto person = require_local_identity(pool);
    const fs::path full = ctx.folder / rel;

    if (guard.kind == WriteGuard::Kind::Overwrite && exists_no_follow(full))
        (void)preserve_replaced_version(svc, pool, ctx, person, rel);

    std::string disk;
    try {
        disk = read_space_text(ctx, rel);
    } catch (const Error&) {
        throw Error("doc not found: " + rel + " (renamed or deleted?)");
    }
    const Frontmatter fm = parse_front_matter_strict(disk).value_or(Frontmatter{});
    const std::string now = now_rfc3339();
    auto [disk_props, disk_data] = read_doc_props(disk);

    DocParts parts;
    parts.id = fm.id.value_or(Ulid::generate().str());
    parts.type = fm.type.value_or("doc");
    parts.title = title;
    parts.aliases = fm.aliases;
    parts.archived = fm.archived.value_or(false);
    parts.icon = fm.icon;
    parts.icon_color = fm.icon_color;
    parts.created = fm.created.value_or(now);
    parts.props = props && !props->is_null() ? *props : disk_props;
    parts.prop_data = prop_data && !prop_data->is_null() ? *prop_data : disk_data;
    parts.body = body;

    DocRecord record;
    record.doc_id = parts.id;
    record.type = parts.type;
    record.title = title;
    record.body = body;
    record.archived = parts.archived;
    record.icon = parts.icon;
    record.icon_color = parts.icon_color;
    record.props = parts.props;
    record.prop_data = parts.prop_data;

    // Unchanged: nothing is written, moved or indexed, whatever the guard.
    parts.updated = fm.updated.value_or(now);
    const std::string same = render_doc(parts);
    if (same == disk) {
        record.rel_path = rel;
        record.save_base = doc_fingerprint(same);
        return record;
    }
    if (guard.kind == WriteGuard::Kind::Base && doc_fingerprint(disk) != guard.base) fail_changed();

    parts.updated = now;
    const std::string text = render_doc(parts);
    const bool follows_title = (!fm.title || *fm.title != title) && !rel.starts_with(".halvo/");
    const std::optional<std::string> expect =
        guard.kind == WriteGuard::Kind::None ? std::nullopt : std::optional<std::string>(disk);

    std::string target = rel;
    if (follows_title) {
        const std::string folder = vault::parent_folder(rel);
        const std::string name = safe_folder_name(title) + ".md";
        auto taken = [&](const std::string& c) { return exists_no_follow(ctx.folder / c); };
        auto is_self = [&](const std::string& c) { return c == rel; };
        // The new name is created, never replaced: a name taken meanwhile draws another.
        for (int attempt = 0;; ++attempt) {
            target = free_doc_path(folder, name, taken, is_self);
            if (target == rel) break;
            auto held = platform::lock_path_for_write(full);
            if (expect) {
                auto now_text = read_beneath(ctx.folder, rel);
                if (!now_text.bytes || *now_text.bytes != *expect) fail_changed();
            }
            platform::GuardedWrite opt;
            opt.create_only = true;
            if (watcher::write_space_file(ctx.folder, ctx.folder / target, text, opt) ==
                platform::GuardedWriteResult::Written) {
                std::error_code ec;
                fs::remove(full, ec);  // a failure leaves the old file beside the new one
                break;
            }
            if (attempt + 1 >= kFreeNameAttempts)
                throw Error("no free file name for " + name + " in " + text::debug_quoted(folder));
        }
    }
    if (target == rel) {
        replace_space_text(ctx, rel, text, expect);
        (void)index_written(svc, pool, ctx, person, rel);
    } else {
        carry_rename(svc, pool, ctx, person, rel, target);
    }
    record.rel_path = target;
    record.save_base = doc_fingerprint(text);
    return record;
}

std::string guarded_raw_write(const DocServices& svc, const db::Pool& pool, const Uuid& space_id,
                              std::string_view raw_path, const std::string& content,
                              const WriteGuard& guard) {
    const std::string rel = vault::normalize_rel_path(raw_path);
    const auto ctx = load_space_context(pool, space_id);
    const auto person = require_local_identity(pool);
    if (rel.empty()) throw Error(std::strerror(EISDIR));
    if (!exists_no_follow(ctx.folder / rel)) throw Error("doc not found: " + rel);
    std::optional<std::string> expect;
    switch (guard.kind) {
        case WriteGuard::Kind::None:
            break;
        case WriteGuard::Kind::Overwrite:
            expect = preserve_replaced_version(svc, pool, ctx, person, rel);
            break;
        case WriteGuard::Kind::Base: {
            auto disk = read_space_text(ctx, rel);
            if (disk == content) return sha256_hex(disk);
            if (sha256_hex(disk) != guard.base) fail_changed();
            expect = std::move(disk);
            break;
        }
    }
    replace_space_text(ctx, rel, content, expect);
    (void)index_written(svc, pool, ctx, person, rel);
    return sha256_hex(read_space_text(ctx, rel));
}

}  // namespace halvo::wiki
