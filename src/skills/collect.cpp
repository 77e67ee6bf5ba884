// collect_skill_folders: the free folder name, the copy made with file descriptors (no link
// followed, no file replaced) and the names the copies take.
#include "skills/collect.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/error.hpp"
#include "platform/fs.hpp"
#include "skills/skill_name.hpp"

namespace halvo::skills {
namespace fs = std::filesystem;

namespace {

constexpr int kMaxNameTries = 999;

[[noreturn]] void fail(const std::string& what, const fs::path& p, int err) {
    throw Error(what + " " + p.string() + ": " + std::strerror(err));
}

bool holds_skill_md(const fs::path& folder) {
    struct stat st {};
    return ::lstat((folder / "SKILL.md").c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool valid_name(const std::string& name) {
    if (name.empty() || name == "." || name == ".." || name.size() > 255) return false;
    for (char c : name)
        if (c == '/' || c == '\\' || c == '\0') return false;
    return true;
}

void copy_into(int from, int to_dir, const fs::path& shown, int depth) {
    if (depth > 64) throw Error("copy " + shown.string() + ": too deep");
    platform::UniqueFd list(::dup(from));
    if (!list) fail("copy", shown, errno);
    DIR* dir = ::fdopendir(list.release());
    if (!dir) fail("copy", shown, errno);
    struct Close {
        DIR* d;
        ~Close() { ::closedir(d); }
    } close_dir{dir};
    ::rewinddir(dir);
    while (auto* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        struct stat st {};
        if (::fstatat(from, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            platform::UniqueFd sub(
                ::openat(from, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!sub) continue;
            if (::mkdirat(to_dir, name.c_str(), 0755) != 0) fail("create", shown / name, errno);
            platform::UniqueFd out(
                ::openat(to_dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!out) fail("open", shown / name, errno);
            copy_into(sub.get(), out.get(), shown / name, depth + 1);
        } else if (S_ISREG(st.st_mode)) {
            platform::UniqueFd in(::openat(from, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
            if (!in) fail("read", shown / name, errno);
            auto bytes = platform::read_regular_fd(in.get());
            if (!bytes) fail("read", shown / name, EIO);
            platform::WriteOptions opt;
            opt.exclusive = true;
            opt.mode = (st.st_mode & 0111) ? 0755 : 0644;
            if (!platform::write_file_atomic_at(to_dir, name, *bytes, opt))
                fail("write", shown / name, EEXIST);
        }
        // Links, devices and sockets are not part of a skill.
    }
}

}  // namespace

namespace {

// Copies into `to`, a folder this call has just created.
void fill_folder(int from, const fs::path& to) {
    platform::UniqueFd out(::open(to.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!out) fail("open", to, errno);
    copy_into(from, out.get(), to, 0);
}

}  // namespace

void copy_folder_no_links(int from, const fs::path& to) {
    if (::mkdir(to.c_str(), 0755) != 0) fail("create", to, errno);
    fill_folder(from, to);
}

namespace {

CollectedSkill copy_skill(const fs::path& folder, const fs::path& dest, const std::string& name) {
    if (name.empty())
        throw Error(
            "could not derive a skill name \u2014 add a `name:` to the SKILL.md or rename the "
            "folder");
    if (!valid_name(name)) throw Error("invalid skill name: " + name);
    platform::UniqueFd from(
        ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!from) fail("open", folder, errno);
    std::error_code ec;
    fs::create_directories(dest, ec);
    if (ec) throw Error("create " + dest.string() + ": " + ec.message());
    for (int n = 1; n <= kMaxNameTries; ++n) {
        const std::string candidate = n == 1 ? name : name + "-" + std::to_string(n);
        const fs::path to = dest / candidate;
        // mkdir is the create-only step: a name taken meanwhile moves on to the next one.
        if (::mkdir(to.c_str(), 0755) != 0) {
            if (errno == EEXIST) continue;
            fail("create", to, errno);
        }
        fill_folder(from.get(), to);
        return {candidate, to};
    }
    throw Error("no free folder name for the skill " + name + " in " + dest.string());
}

}  // namespace

std::vector<CollectedSkill> collect_skill_folders(const fs::path& source, const fs::path& dest,
                                                  const std::string& preferred_name) {
    std::vector<CollectedSkill> out;
    if (holds_skill_md(source)) {
        out.push_back(copy_skill(source, dest, preferred_name));
        return out;
    }
    std::error_code ec;
    std::vector<fs::path> subs;
    for (fs::directory_iterator it(source, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_directory() && !it->is_symlink() && holds_skill_md(it->path()))
            subs.push_back(it->path());
    std::sort(subs.begin(), subs.end());
    for (const auto& sub : subs)
        out.push_back(
            copy_skill(sub, dest, skill_folder_name(sub).value_or(sub.filename().string())));
    if (out.empty())
        throw Error(
            "no SKILL.md found \u2014 pick a skill folder (with a SKILL.md) or a folder/zip of "
            "skills");
    return out;
}

}  // namespace halvo::skills
