// The owner-only file vault: one file per entry, links refused, and chunked secrets written as a
// generation that the first piece switches to atomically.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include "core/error.hpp"
#include "core/text.hpp"
#include "platform/fs.hpp"
#include "session/vault.hpp"

namespace halvo::session {
namespace {

// The first piece of a chunked secret starts with this line: "\0gen <generation> <pieces>\n". A
// first piece without it was written by the plain layout (chunks under unnumbered names).
constexpr std::string_view kGenerationMark("\0gen ", 5);

struct Generation {
    std::uint64_t number = 0;
    std::size_t pieces = 1;
};

std::string generation_line(const Generation& g) {
    return std::string(kGenerationMark) + std::to_string(g.number) + " " +
           std::to_string(g.pieces) + "\n";
}

// Splits a stored first piece into its generation and its text; nothing for the plain layout.
std::optional<Generation> parse_generation(std::string& first) {
    if (!text::starts_with(first, kGenerationMark)) return std::nullopt;
    auto eol = first.find('\n');
    auto space = first.find(' ', kGenerationMark.size());
    if (eol == std::string::npos || space == std::string::npos || space > eol)
        throw Error("credential entry is damaged (unreadable generation line)");
    Generation g;
    const char* p = first.data();
    auto r1 = std::from_chars(p + kGenerationMark.size(), p + space, g.number);
    auto r2 = std::from_chars(p + space + 1, p + eol, g.pieces);
    if (r1.ec != std::errc() || r1.ptr != p + space || r2.ec != std::errc() || r2.ptr != p + eol ||
        g.pieces < 1 || g.pieces > kMaxChunks)
        throw Error("credential entry is damaged (unreadable generation line)");
    first.erase(0, eol + 1);
    return g;
}

std::string generation_chunk(const std::string& name, std::size_t i, std::uint64_t generation) {
    return chunk_name(name, i) + "~gen:" + std::to_string(generation);
}

[[noreturn]] void refuse_link(const std::filesystem::path& file) {
    throw Error("credential entry " + file.filename().string() +
                " is a symbolic link or not a regular file; refused");
}

void check_folder(const std::filesystem::path& dir) {
    struct stat st {};
    if (::lstat(dir.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
        throw Error("credential folder " + dir.string() + " is not a plain folder; refused");
}

}  // namespace

std::filesystem::path FileCredentialVault::file_of(const std::string& name) const {
    auto leaf = text::base64_encode(name + "." + kVaultService, true, false);
    if (leaf.size() > 255)
        throw Error("entry name too long for the credential vault")
            .context("opening keychain entry");
    return dir_ / leaf;
}

std::optional<std::string> FileCredentialVault::get(const std::string& name) {
    auto file = file_of(name);
    check_folder(dir_);
    // O_NOFOLLOW: an entry replaced by a link to another file is never read through.
    platform::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!fd) {
        if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
        if (errno == ELOOP) refuse_link(file);
        throw Error("read " + file.string() + ": " + std::strerror(errno));
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) refuse_link(file);
    auto bytes = platform::read_regular_fd(fd.get());
    if (!bytes) throw Error("read " + file.string() + ": unreadable");
    return bytes;
}

void FileCredentialVault::set(const std::string& name, const std::string& secret) {
    auto file = file_of(name);
    check_folder(dir_);
    platform::create_private_dir(dir_);
    struct stat st {};
    if (::lstat(file.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) refuse_link(file);
    platform::write_file_atomic(file, secret, platform::WriteOptions{.mode = 0600});
}

void FileCredentialVault::remove(const std::string& name) {
    auto file = file_of(name);
    // Removing a link removes the link itself, never its target.
    if (::unlink(file.c_str()) != 0 && errno != ENOENT && errno != ENOTDIR)
        throw Error("delete " + file.string() + ": " + std::strerror(errno));
}

std::optional<std::string> FileCredentialVault::get_secret(const std::string& name) {
    auto first = get(name);
    if (!first) return std::nullopt;
    auto generation = parse_generation(*first);
    if (!generation) return CredentialVault::get_secret(name);
    std::string out = std::move(*first);
    for (std::size_t i = 1; i < generation->pieces; ++i) {
        auto piece = get(generation_chunk(name, i, generation->number));
        if (!piece) break;  // a missing piece ends the read, as in the plain layout
        out += *piece;
    }
    return out;
}

void FileCredentialVault::set_secret(const std::string& name,
                                     const std::vector<std::string>& pieces) {
    std::optional<Generation> old;
    if (auto first = get(name)) old = parse_generation(*first);
    Generation next{old ? old->number + 1 : 1, pieces.size()};
    for (std::size_t i = 1; i < pieces.size(); ++i)
        set(generation_chunk(name, i, next.number), pieces[i]);
    // The switch: until this rename lands, readers see the old generation whole.
    set(name, generation_line(next) + pieces[0]);
    if (old)
        for (std::size_t i = 1; i < old->pieces; ++i)
            remove(generation_chunk(name, i, old->number));
    // Chunks of the plain layout that an earlier version wrote.
    for (std::size_t i = 1; i < kMaxChunks; ++i) {
        auto n = chunk_name(name, i);
        if (!get(n)) break;
        remove(n);
    }
}

void FileCredentialVault::remove_secret(const std::string& name) {
    std::optional<Generation> old;
    try {
        if (auto first = get(name)) old = parse_generation(*first);
    } catch (const Error&) {
        // A link or a damaged first piece: the entry itself goes all the same.
    }
    remove(name);
    if (old)
        for (std::size_t i = 1; i < old->pieces; ++i)
            remove(generation_chunk(name, i, old->number));
    CredentialVault::remove_secret(name);  // the plain layout's chunks, if any
}

}  // namespace halvo::session
