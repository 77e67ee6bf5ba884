// Extraction of .tar.gz archives with libarchive's secure flags and our own checks of every entry.
#include "platform/archive.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <optional>
#include <string>

#include "core/error.hpp"

namespace halvo::platform {
namespace {

namespace fs = std::filesystem;

struct ReadArchive {
    archive* a = archive_read_new();
    ~ReadArchive() { archive_read_free(a); }
};
struct WriteDisk {
    archive* a = archive_write_disk_new();
    ~WriteDisk() { archive_write_free(a); }
};

std::string libarchive_text(archive* a) {
    const char* s = archive_error_string(a);
    return s ? s : "unknown error";
}

// The entry's name as a path below the root, or nothing for the root itself.
std::optional<fs::path> relative_below(const std::string& name, const std::string& entry) {
    fs::path p(name);
    if (p.is_absolute()) throw Error(entry + " has an absolute path");
    fs::path out;
    for (const auto& part : p) {
        auto s = part.string();
        if (s == "..") throw Error(entry + " leaves its folder");
        if (s.empty() || s == ".") continue;
        out /= part;
    }
    if (out.empty()) return std::nullopt;
    return out;
}

// Refuses an entry that may not be written; nothing for the root entry itself.
std::optional<fs::path> checked_entry(archive_entry* e, const ExtractOptions& o) {
    const std::string noun(o.noun);
    const char* raw = archive_entry_pathname(e);
    if (!raw || !*raw) throw Error("an entry of the " + noun + " has no name");
    const std::string name = raw;
    auto rel = relative_below(name, "the " + noun + " entry " + name);
    if (!rel) return std::nullopt;
    const auto type = archive_entry_filetype(e);
    if (archive_entry_hardlink(e))
        throw Error("the " + noun + " entry " + name + " is a hard link");
    if (type == AE_IFLNK) {
        if (!o.relative_links) throw Error("the " + noun + " entry " + name + " is a link");
        const char* target = archive_entry_symlink(e);
        auto resolved = target && !fs::path(target).is_absolute()
                            ? (rel->parent_path() / target).lexically_normal()
                            : fs::path();
        if (resolved.empty() || *resolved.begin() == "..")
            throw Error("the " + noun + " link " + name + " points outside its folder");
    } else if (type != AE_IFREG && type != AE_IFDIR) {
        throw Error("the " + noun + " entry " + name +
                    (o.relative_links ? " is neither a file, a folder nor a link"
                                      : " is neither a file nor a folder"));
    }
    return rel;
}

void extract(ReadArchive& in, const fs::path& dest, const ExtractOptions& o) {
    const std::string noun(o.noun);
    WriteDisk out;
    archive_write_disk_set_options(
        out.a, ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                   ARCHIVE_EXTRACT_NO_OVERWRITE | ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME);
    // Names are checked (relative, no ".."), then written by absolute paths under the resolved
    // root, so that libarchive's link check never trips over a linked parent of the root.
    std::error_code ec;
    const auto root = fs::canonical(dest, ec);
    if (ec) throw Error("open " + dest.string() + ": " + ec.message());
    std::size_t entries = 0;
    std::uint64_t expanded = 0;
    archive_entry* e = nullptr;
    for (;;) {
        int r = archive_read_next_header(in.a, &e);
        if (r == ARCHIVE_EOF) break;
        if (r != ARCHIVE_OK && r != ARCHIVE_WARN)
            throw Error("read the " + noun + ": " + libarchive_text(in.a));
        if (++entries > o.max_entries) throw Error("the " + noun + " holds too many entries");
        auto rel = checked_entry(e, o);
        if (!rel) continue;
        const std::string name = archive_entry_pathname(e);
        const bool file = archive_entry_filetype(e) == AE_IFREG;
        const auto declared =
            static_cast<std::uint64_t>(std::max<la_int64_t>(archive_entry_size(e), 0));
        if (file) {
            expanded += declared;
            if (expanded > o.max_expanded_bytes)
                throw Error("the " + noun + " expands beyond " +
                            std::to_string(o.max_expanded_bytes) + " bytes");
        }
        archive_entry_set_pathname(e, (root / *rel).c_str());
        archive_entry_set_perm(e, archive_entry_perm(e) & 0755);
        archive_entry_set_uid(e, 0);
        archive_entry_set_gid(e, 0);
        if (archive_write_header(out.a, e) != ARCHIVE_OK)
            throw Error("extract " + name + ": " + libarchive_text(out.a));
        if (file) {
            std::uint64_t written = 0;
            const void* buf;
            size_t size;
            la_int64_t offset;
            for (;;) {
                r = archive_read_data_block(in.a, &buf, &size, &offset);
                if (r == ARCHIVE_EOF) break;
                if (r != ARCHIVE_OK) throw Error("read " + name + ": " + libarchive_text(in.a));
                // The header's size is what the cap counted; the data must not outgrow it.
                written += size;
                if (written > declared)
                    throw Error("the " + noun + " entry " + name + " is longer than it says");
                if (archive_write_data_block(out.a, buf, size, offset) != ARCHIVE_OK)
                    throw Error("write " + name + ": " + libarchive_text(out.a));
            }
        }
        if (archive_write_finish_entry(out.a) != ARCHIVE_OK)
            throw Error("extract " + name + ": " + libarchive_text(out.a));
    }
    if (archive_write_close(out.a) != ARCHIVE_OK)
        throw Error("finish the extraction: " + libarchive_text(out.a));
}

}  // namespace

void extract_tar_gz_file(const fs::path& archive, const fs::path& dest,
                         const ExtractOptions& options) {
    ReadArchive in;
    archive_read_support_filter_gzip(in.a);
    archive_read_support_format_tar(in.a);
    if (archive_read_open_filename(in.a, archive.c_str(), 64 * 1024) != ARCHIVE_OK)
        throw Error("open the " + std::string(options.noun) + ": " + libarchive_text(in.a));
    extract(in, dest, options);
}

void extract_tar_gz_bytes(std::string_view bytes, const fs::path& dest,
                          const ExtractOptions& options) {
    ReadArchive in;
    archive_read_support_filter_gzip(in.a);
    archive_read_support_format_tar(in.a);
    if (archive_read_open_memory(in.a, bytes.data(), bytes.size()) != ARCHIVE_OK)
        throw Error("open the " + std::string(options.noun) + ": " + libarchive_text(in.a));
    extract(in, dest, options);
}

}  // namespace halvo::platform
