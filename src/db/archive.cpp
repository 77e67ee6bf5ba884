// Installing the server from its archive: the SHA-256 is checked first, then libarchive extracts
// into a private sibling folder with the secure flags and our own entry checks, renamed into place.
#include <archive.h>
#include <archive_entry.h>

#include <filesystem>

#include "core/error.hpp"
#include "core/hash.hpp"
#include "core/ids.hpp"
#include "db/server.hpp"
#include "platform/fs.hpp"

namespace halvo::db {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxEntries = 20'000;
constexpr std::uint64_t kMaxExpandedBytes = 2ull << 30;

struct ReadArchive {
    archive* a = archive_read_new();
    ~ReadArchive() { archive_read_free(a); }
};
struct WriteDisk {
    archive* a = archive_write_disk_new();
    ~WriteDisk() { archive_write_free(a); }
};

// The entry's path relative to the archive root, or nothing for the root itself. Throws on an
// absolute path or a ".." component.
std::optional<fs::path> safe_relative(const char* raw) {
    if (!raw) throw Error("an archive entry has no name");
    return platform::archive_entry_path(raw, "archive entry");
}

void extract_into(const std::string& bytes, const fs::path& root) {
    ReadArchive in;
    archive_read_support_filter_gzip(in.a);
    archive_read_support_format_tar(in.a);
    if (archive_read_open_memory(in.a, bytes.data(), bytes.size()) != ARCHIVE_OK)
        throw Error(std::string("open the archive: ") + archive_error_string(in.a));
    WriteDisk out;
    // Entry names are checked below (no absolute path, no ".."), then written below the root by
    // absolute destination paths; libarchive refuses ".." and writing through links on its own too.
    archive_write_disk_set_options(out.a, ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                              ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                              ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_UNLINK);
    std::size_t entries = 0;
    std::uint64_t expanded = 0;
    archive_entry* e = nullptr;
    for (;;) {
        int r = archive_read_next_header(in.a, &e);
        if (r == ARCHIVE_EOF) break;
        if (r != ARCHIVE_OK)
            throw Error(std::string("read the archive: ") + archive_error_string(in.a));
        if (++entries > kMaxEntries) throw Error("the archive holds too many entries");
        const char* raw_name = archive_entry_pathname(e);
        const std::string name = raw_name ? raw_name : "";
        auto rel = safe_relative(raw_name);
        if (!rel) continue;
        auto type = archive_entry_filetype(e);
        if (archive_entry_hardlink(e)) throw Error("the archive entry " + name + " is a hard link");
        if (type == AE_IFLNK) {
            // A link may only point at something inside the tree, by a relative path.
            const char* target = archive_entry_symlink(e);
            if (!target || fs::path(target).is_absolute())
                throw Error("the archive link " + name + " points outside the server folder");
            auto resolved = (rel->parent_path() / target).lexically_normal();
            if (resolved.empty() || *resolved.begin() == "..")
                throw Error("the archive link " + name + " points outside the server folder");
        } else if (type != AE_IFREG && type != AE_IFDIR) {
            throw Error("the archive entry " + name + " is neither a file, a folder nor a link");
        }
        if (type == AE_IFREG) {
            auto size = archive_entry_size(e);
            expanded += size > 0 ? static_cast<std::uint64_t>(size) : 0;
            if (expanded > kMaxExpandedBytes)
                throw Error("the archive expands beyond its size limit");
        }
        archive_entry_set_pathname(e, (root / *rel).c_str());
        archive_entry_set_perm(e, archive_entry_perm(e) & 0755);
        archive_entry_set_uid(e, 0);
        archive_entry_set_gid(e, 0);
        if (archive_write_header(out.a, e) != ARCHIVE_OK)
            throw Error(std::string("extract ") + name + ": " + archive_error_string(out.a));
        if (type == AE_IFREG) {
            const void* buf;
            size_t size;
            la_int64_t offset;
            for (;;) {
                r = archive_read_data_block(in.a, &buf, &size, &offset);
                if (r == ARCHIVE_EOF) break;
                if (r != ARCHIVE_OK)
                    throw Error(std::string("read ") + name + ": " + archive_error_string(in.a));
                if (archive_write_data_block(out.a, buf, size, offset) != ARCHIVE_OK)
                    throw Error(std::string("write ") + name + ": " + archive_error_string(out.a));
            }
        }
        if (archive_write_finish_entry(out.a) != ARCHIVE_OK)
            throw Error(std::string("extract ") + name + ": " + archive_error_string(out.a));
    }
    if (archive_write_close(out.a) != ARCHIVE_OK)
        throw Error(std::string("finish the extraction: ") + archive_error_string(out.a));
}

}  // namespace

void extract_server_archive(const fs::path& archive, const std::string& sha256,
                            const fs::path& dest) {
    auto bytes = platform::read_file(archive);
    if (!bytes)
        throw Error("the PostgreSQL server archive " + archive.string() +
                    " is missing or unreadable");
    auto digest = hash::sha256_hex(*bytes);
    if (digest != sha256)
        throw Error("the PostgreSQL server archive " + archive.string() +
                    " is corrupt: its SHA-256 is " + digest + ", this build expects " + sha256);
    fs::create_directories(dest.parent_path());
    auto tmp = dest.parent_path() /
               (dest.filename().string() + ".partial-" + random_text(8, "abcdefghijklmnop"));
    std::error_code ec;
    try {
        fs::create_directory(tmp);
        extract_into(*bytes, tmp);
    } catch (Error& e) {
        fs::remove_all(tmp, ec);
        e.context("extract the PostgreSQL server archive " + archive.string());
        throw;
    }
    fs::rename(tmp, dest, ec);
    if (ec) {
        fs::remove_all(tmp, ec);
        // Another process may have installed the same version in the meantime.
        if (!fs::exists(dest / "bin" / "postgres"))
            throw Error("install the PostgreSQL server at " + dest.string() + ": " + ec.message());
    }
}

}  // namespace halvo::db
