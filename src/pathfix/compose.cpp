// compose_path_names: the walk of HEAD's tree, the groups of paths that fold together, the survivor
// of each group, conflicted copies written create-only, one commit made without moving a reference
// and the branch moved only if it still points where the pass began.
#include "pathfix/compose.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <map>
#include <mutex>
#include <set>
#include <unordered_map>

#include "core/error.hpp"
#include "core/log.hpp"
#include "core/text.hpp"
#include "git/error.hpp"
#include "git/repository.hpp"
#include "git/staging.hpp"
#include "pathfix/long_names.hpp"
#include "platform/fs.hpp"
#include "vault/path_helpers.hpp"
#include "vault/space_path.hpp"
#include "watcher/hashing.hpp"

namespace halvo::pathfix {
namespace fs = std::filesystem;

namespace {

struct TreeFile {
    std::string path;
    git_oid id;
    std::uint32_t mode;
};

std::mutex converged_mu;
std::map<Uuid, std::string>& converged_heads() {
    static std::map<Uuid, std::string> heads;
    return heads;
}

// `first_symlink_on_path`: the first component (the last included) that is a link; none when a
// component cannot be inspected.
std::optional<std::string> first_symlink_on_path(const fs::path& folder, const std::string& rel) {
    std::string prefix;
    for (const auto& part : text::split(rel, '/')) {
        if (!prefix.empty()) prefix += '/';
        prefix += part;
        struct stat st {};
        if (::lstat((folder / prefix).c_str(), &st) != 0) return std::nullopt;
        if (S_ISLNK(st.st_mode)) return prefix;
    }
    return std::nullopt;
}

bool exists_any(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0;
}

std::optional<std::string> blob_bytes(git_repository* repo, const git_oid& id) {
    git::Blob blob;
    if (git_blob_lookup(blob.out(), repo, &id) != 0) return std::nullopt;
    const auto* raw = static_cast<const char*>(git_blob_rawcontent(blob.get()));
    return std::string(raw, raw + git_blob_rawsize(blob.get()));
}

std::string colliding_copy_name(const fs::path& folder, const std::string& composed,
                                const std::set<std::string>& recorded,
                                const std::vector<std::string>& collisions) {
    auto slash = composed.rfind('/');
    std::string dir = slash == std::string::npos ? "" : composed.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? composed : composed.substr(slash + 1);
    std::string stem = name, ext;
    auto dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) {
        stem = name.substr(0, dot);
        ext = name.substr(dot);
    }
    auto taken = [&](const std::string& c) {
        return recorded.count(c) ||
               std::find(collisions.begin(), collisions.end(), c) != collisions.end() ||
               exists_any(folder / c);
    };
    for (int n = 1; n <= 999; ++n) {
        std::string suffix =
            n == 1 ? " (conflicted copy)" : " (conflicted copy " + std::to_string(n) + ")";
        auto candidate = dir + stem + suffix + ext;
        if (!taken(candidate)) return candidate;
    }
    // Every numbered name is taken: the pass stops rather than write over one of them.
    throw Error("no free name for the colliding version of " + composed);
}

std::size_t choose_survivor(const fs::path& folder, git_repository* repo,
                            const std::vector<TreeFile>& files,
                            const std::vector<std::size_t>& group, const std::string& composed) {
    if (group.size() == 1) return group[0];
    if (!first_symlink_on_path(folder, composed))
        if (auto disk = platform::read_file(folder / composed))
            for (auto i : group)
                if (auto bytes = blob_bytes(repo, files[i].id); bytes && *bytes == *disk) return i;
    std::size_t best = group[0];
    auto key = [&](std::size_t i) {
        return std::make_pair(text::nfc(files[i].path) != files[i].path, files[i].path);
    };
    for (auto i : group)
        if (key(i) < key(best)) best = i;
    return best;
}

// Writes the colliding version's bytes under the copy name, creating folders without following a
// link and never replacing a file that is there.
void write_copy(const fs::path& folder, const std::string& copy, std::string_view bytes) {
    platform::UniqueFd root(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root) throw Error(std::string("open ") + folder.string() + ": " + std::strerror(errno));
    auto slash = copy.rfind('/');
    auto dir = platform::make_dirs_beneath(
        root.get(), slash == std::string::npos ? fs::path() : fs::path(copy.substr(0, slash)));
    platform::WriteOptions opt;
    opt.exclusive = true;
    if (!platform::write_file_atomic_at(
            dir.get(), slash == std::string::npos ? copy : copy.substr(slash + 1), bytes, opt))
        throw Error("a file appeared at " + copy);
}

}  // namespace

bool too_long(std::string_view path) {
    if (text::utf16_length(path) > kPathUnits) return true;
    for (const auto& part : text::split(path, '/'))
        if (part.size() > kNameBytes) return true;
    return false;
}

void remember_converged_head(const Uuid& space, const std::string& head) {
    std::lock_guard lk(converged_mu);
    converged_heads()[space] = head;
}

std::string converge_summary(const ConvergeReport& r) {
    std::vector<std::string> phrases;
    auto phrase = [&](std::size_t n, const char* one, const char* many) {
        if (n == 1) phrases.push_back(one);
        if (n > 1) phrases.push_back(text::replace_all(many, "{}", std::to_string(n)));
    };
    phrase(r.composed.size(), "compose one path name", "compose {} path names");
    phrase(r.collisions.size(), "keep one colliding version alongside it",
           "keep {} colliding versions alongside them");
    phrase(r.shortened.size(), "shorten one path name", "shorten {} path names");
    return phrases.empty() ? "nothing to compose" : text::join(phrases, ", ");
}

ConvergeReport compose_path_names(const fs::path& folder, const Uuid& space,
                                  const std::string& author_name, const std::string& author_email) {
    ConvergeReport report;
    auto repo = git::try_open_exact(folder);
    if (!repo) return report;
    git::Reference head_ref;
    if (git_repository_head(head_ref.out(), repo.get()) != 0) return report;
    const char* raw_name = git_reference_name(head_ref.get());
    const std::string ref_name = raw_name ? raw_name : "";
    if (ref_name.size() < 11 || ref_name.rfind("refs/heads/", 0) != 0) return report;
    git::Commit head;
    git::check(git_reference_peel(reinterpret_cast<git_object**>(head.out()), head_ref.get(),
                                  GIT_OBJECT_COMMIT));
    const git_oid head_id = *git_commit_id(head.get());
    const std::string head_hex = git::oid_hex(head_id);
    {
        std::lock_guard lk(converged_mu);
        auto it = converged_heads().find(space);
        if (it != converged_heads().end() && it->second == head_hex) return report;
    }
    git::Tree tree;
    git::check(git_commit_tree(tree.out(), head.get()));

    std::vector<TreeFile> files;
    git_tree_walk(
        tree.get(), GIT_TREEWALK_PRE,
        [](const char* root, const git_tree_entry* e, void* p) {
            if (git_tree_entry_type(e) == GIT_OBJECT_TREE) return 0;
            std::string_view name = git_tree_entry_name(e);
            if (!text::is_valid_utf8(name)) return 0;
            static_cast<std::vector<TreeFile>*>(p)->push_back(
                {std::string(root) + std::string(name), *git_tree_entry_id(e),
                 static_cast<std::uint32_t>(git_tree_entry_filemode(e))});
            return 0;
        },
        &files);

    std::vector<std::string> keys;
    std::unordered_map<std::string, std::vector<std::size_t>> groups;
    for (std::size_t i = 0; i < files.size(); ++i) {
        auto key = vault::path_key(files[i].path);
        auto [it, fresh] = groups.try_emplace(key);
        if (fresh) keys.push_back(key);
        it->second.push_back(i);
    }
    bool needs = false;
    for (const auto& k : keys) {
        const auto& g = groups[k];
        if (g.size() > 1 || text::nfc(files[g[0]].path) != files[g[0]].path) {
            needs = true;
            break;
        }
    }
    if (!needs) {
        for (const auto& f : files)
            if (too_long(f.path)) report.long_paths.push_back(f.path);
        if (report.long_paths.empty()) remember_converged_head(space, head_hex);
        return report;
    }

    std::set<std::string> recorded;
    for (const auto& f : files) recorded.insert(f.path);
    auto index = git::open_index(repo);
    const git_oid index_tree = git::write_tree(repo, index);
    if (!git_oid_equal(&index_tree, git_tree_id(tree.get())))
        throw Error("the index does not match HEAD; leaving the path converge to the next pass");

    std::vector<std::string> removals;
    std::vector<git::IndexEntry> additions;
    std::set<std::size_t> removed;
    auto lg = log::get("halvo_lib::pathfix");
    for (const auto& k : keys) {
        const auto& group = groups[k];
        const std::string composed = text::nfc(files[group[0]].path);
        const auto survivor = choose_survivor(folder, repo.get(), files, group, composed);
        for (auto i : group) {
            const auto& f = files[i];
            if (i == survivor) {
                if (f.path == composed) continue;
                if (first_symlink_on_path(folder, f.path) ||
                    first_symlink_on_path(folder, composed))
                    continue;
                struct stat st {};
                if (::lstat((folder / f.path).c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                    !exists_any(folder / composed)) {
                    fs::create_directories((folder / composed).parent_path());
                    with_context("rename " + f.path + " to its canonical spelling", [&] {
                        platform::rename_no_replace(folder / f.path, folder / composed);
                    });
                }
                removals.push_back(f.path);
                auto entry = git::index_entry_for_path(composed);
                entry.id = f.id;
                entry.mode = f.mode;
                additions.push_back(entry);
                removed.insert(i);
                report.composed.emplace_back(f.path, composed);
                continue;
            }
            const auto copy = colliding_copy_name(folder, composed, recorded, report.collisions);
            auto bytes = blob_bytes(repo.get(), f.id);
            if (!bytes)
                throw Error("the blob is missing")
                    .context("read the colliding version of " + f.path);
            if (watcher::read_blob_pointer(*bytes))
                lg->warn(
                    "pathfix: the colliding version of {} is an offloaded file; writing its "
                    "pointer to {}",
                    composed, copy);
            if (auto link = first_symlink_on_path(folder, copy)) {
                vault::record_skipped_link(folder, *link);
            } else {
                with_context("write the colliding version to " + copy,
                             [&] { write_copy(folder, copy, *bytes); });
            }
            removals.push_back(f.path);
            auto entry = git::index_entry_for_path(copy);
            entry.id = f.id;
            entry.mode = f.mode;
            additions.push_back(entry);
            removed.insert(i);
            report.collisions.push_back(copy);
        }
    }
    for (const auto& path : removals) git::check(git_index_remove(index.get(), path.c_str(), 0));
    for (const auto& entry : additions) git::add_entry(index, entry);
    for (std::size_t i = 0; i < files.size(); ++i)
        if (!removed.count(i) && too_long(files[i].path))
            report.long_paths.push_back(files[i].path);
    for (const auto& entry : additions)
        if (too_long(entry.path)) report.long_paths.push_back(entry.path);
    if (report.composed.empty() && report.collisions.empty() && report.shortened.empty()) {
        if (report.long_paths.empty()) remember_converged_head(space, head_hex);
        return report;
    }

    // From the index write to the branch move, any failure puts the branch's tree back into the
    // index: an index left holding the composed tree would stop every later pass at its check.
    try {
        git::write_index(index);
        const git_oid new_tree_id = git::write_tree(repo, index);
        git::Tree new_tree;
        git::check(git_tree_lookup(new_tree.out(), repo.get(), &new_tree_id));
        auto sig = git::make_signature(author_name, author_email);
        const std::string message = "halvo: " + converge_summary(report);
        git_oid commit_id;
        const git_commit* parents[] = {head.get()};
        git::check(git_commit_create(&commit_id, repo.get(), nullptr, sig.get(), sig.get(), nullptr,
                                     message.c_str(), new_tree.get(), 1, parents));
        git::Reference moved;
        int rc =
            git_reference_create_matching(moved.out(), repo.get(), ref_name.c_str(), &commit_id, 1,
                                          &head_id, "halvo: compose path names");
        if (rc < 0)
            throw git::make_error(rc).context(
                "local history moved during the path converge; retrying next pass");
        report.new_head = git::oid_hex(commit_id);
    } catch (...) {
        git::reset_index_to_head(repo.get());
        throw;
    }
    if (report.long_paths.empty()) remember_converged_head(space, *report.new_head);
    return report;
}

}  // namespace halvo::pathfix
