// The guarded landing of bytes in a Space folder: the link walk, the refusal texts and the write
// through a temporary file opened below the Space folder without following links.
#include "watcher/space_write.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

#include "copy/language.hpp"
#include "core/text.hpp"
#include "platform/fs.hpp"
#include "platform/fs_guarded.hpp"

namespace halvo::watcher {
namespace fs = std::filesystem;

namespace {

std::vector<std::string> components(const fs::path& p) {
    std::vector<std::string> out;
    for (const auto& part : p) {
        auto s = part.string();
        if (!s.empty()) out.push_back(std::move(s));
    }
    return out;
}

// The rest of `full` below `space`, or none when `space` does not lead it.
std::optional<std::vector<std::string>> rest_below(const fs::path& space, const fs::path& full) {
    auto base = components(space);
    auto all = components(full);
    if (all.size() < base.size()) return std::nullopt;
    for (std::size_t i = 0; i < base.size(); ++i)
        if (base[i] != all[i]) return std::nullopt;
    return std::vector<std::string>(all.begin() + static_cast<long>(base.size()), all.end());
}

std::atomic<std::uint64_t> g_counter{0};

}  // namespace

LinkWalk find_link_on_way(const fs::path& space, const fs::path& full) {
    auto rest = rest_below(space, full);
    if (!rest || rest->empty()) return {LinkWalk::Kind::Outside, {}};
    for (const auto& c : *rest)
        if (c == "." || c == ".." || c == "/") return {LinkWalk::Kind::Outside, {}};
    fs::path at = space;
    std::string rel;
    for (std::size_t i = 0; i < rest->size(); ++i) {
        at /= (*rest)[i];
        if (!rel.empty()) rel += '/';
        rel += (*rest)[i];
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0) return {LinkWalk::Kind::NoLink, {}};
        if (S_ISLNK(st.st_mode)) {
            if (i + 1 == rest->size())
                return {LinkWalk::Kind::FileLink, space_rel_text(space, full)};
            return {LinkWalk::Kind::FolderLink, rel};
        }
    }
    return {LinkWalk::Kind::NoLink, {}};
}

std::string space_rel_text(const fs::path& space, const fs::path& full) {
    auto rest = rest_below(space, full);
    std::string out;
    if (!rest) {
        out = full.string();
    } else {
        for (const auto& c : *rest) {
            if (!out.empty()) out += '/';
            out += c;
        }
    }
    return text::replace_all(std::move(out), "\\", "/");
}

std::string link_refusal_text(std::string_view rel) {
    std::string out(rel);
    out += ' ';
    out += copy::ui_speaks_portuguese()
               ? "é um atalho neste computador, não um arquivo ou pasta. Remova o atalho e tente "
                 "de novo."
               : "is a shortcut on this computer, not a file or folder. Remove the shortcut and "
                 "try again.";
    return out;
}

SpacePathError SpacePathError::outside_root(const fs::path& abs) {
    SpacePathError e(Kind::OutsideRoot, abs.string() + " is outside the Space folder");
    e.abs_ = abs;
    return e;
}

SpacePathError SpacePathError::link(std::string rel) {
    SpacePathError e(Kind::Link, link_refusal_text(rel));
    e.rel_ = std::move(rel);
    return e;
}

std::optional<SpacePathError> refusal_of(const LinkWalk& walk, const fs::path& full) {
    switch (walk.kind) {
        case LinkWalk::Kind::Outside:
            return SpacePathError::outside_root(full);
        case LinkWalk::Kind::FolderLink:
        case LinkWalk::Kind::FileLink:
            return SpacePathError::link(walk.rel);
        case LinkWalk::Kind::NoLink:
            break;
    }
    return std::nullopt;
}

std::uint64_t next_temp_counter() {
    return g_counter.fetch_add(1);
}

std::string temp_write_name(std::uint64_t counter) {
    return ".kaddis-write-" + std::to_string(::getpid()) + "-" + std::to_string(counter) + ".tmp";
}

platform::GuardedWriteResult write_space_file(const fs::path& space, const fs::path& full,
                                              std::string_view bytes,
                                              const platform::GuardedWrite& opt) {
    if (auto refusal = refusal_of(find_link_on_way(space, full), full)) throw *refusal;
    const auto rest = rest_below(space, full);
    fs::path rel;
    for (const auto& part : *rest) rel /= part;
    // The folders are created and opened below the Space folder without following any link, so
    // a link swapped in on the way after the check above can redirect nothing.
    platform::GuardedWrite with_name = opt;
    if (!with_name.temp_name) with_name.temp_name = temp_write_name(next_temp_counter());
    return platform::write_file_beneath(space, rel, bytes, with_name);
}

void write_space_file(const fs::path& space, const fs::path& full, std::string_view bytes) {
    write_space_file(space, full, bytes, platform::GuardedWrite{});
}

}  // namespace halvo::watcher
