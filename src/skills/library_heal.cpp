// heal_skill_library: the diff of the library folders against the origin head, the items it
// names, the save pass into the Personal Space, the put-back pass, and the commit made without
// moving a reference followed by the guarded branch move.
#include "skills/library_heal.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "core/error.hpp"
#include "core/text.hpp"
#include "git/error.hpp"
#include "git/repository.hpp"
#include "git/staging.hpp"
#include "platform/fs.hpp"

namespace halvo::skills {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSkillsPrefix = ".agents/shared/skills/";
constexpr std::string_view kSharedPrefix = ".agents/shared/";
constexpr std::string_view kPluginsPrefix = ".agents/plugins/";
constexpr int kMaxCopyNames = 999;

struct Item {
    bool skill = false;
    std::string text;  // the skill's name, or the file's Space-relative path
    std::string path() const { return skill ? std::string(kSkillsPrefix) + text : text; }
    bool operator==(const Item&) const = default;
};

bool starts_with(std::string_view s, std::string_view p) {
    return s.size() >= p.size() && s.compare(0, p.size(), p) == 0;
}

// A link (or anything but a folder) on the way to space/rel, the last component included: the
// library is never read, written or removed through one. A missing component ends the check.
bool link_on_path(const fs::path& space, std::string_view rel) {
    fs::path p = space;
    for (const auto& part : text::split(rel, '/')) {
        if (part.empty() || part == "." || part == "..") return true;
        p /= part;
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0) return false;
        if (S_ISLNK(st.st_mode)) return true;
    }
    return false;
}

bool is_regular(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
bool is_folder(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

[[noreturn]] void file_error(const std::string& what, const fs::path& p, int err) {
    throw Error(what + " " + p.string() + ": " + std::strerror(err));
}

std::pair<std::string, std::string> stem_and_extension(const std::string& name) {
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return {name, ""};
    return {name.substr(0, dot), name.substr(dot)};
}

// The user's version of a library file kept under personal/from-workspace-library/<rel>: written
// create-only, under a free numbered name when an earlier copy is there.
void save_file_copy(const fs::path& space, const fs::path& personal, const std::string& rel) {
    platform::UniqueFd root(::open(space.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root) file_error("open", space, errno);
    platform::UniqueFd in = platform::open_beneath(root.get(), rel, O_RDONLY);
    if (!in) file_error("read", space / rel, errno);
    auto bytes = platform::read_regular_fd(in.get());
    if (!bytes) file_error("read", space / rel, EIO);
    std::error_code ec;
    fs::create_directories(personal, ec);
    if (ec) throw Error("create " + personal.string() + ": " + ec.message());
    platform::UniqueFd base(::open(personal.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!base) file_error("open", personal, errno);
    const fs::path target = fs::path("from-workspace-library") / rel;
    auto dir = platform::make_dirs_beneath(base.get(), target.parent_path());
    const auto [stem, ext] = stem_and_extension(target.filename().string());
    platform::WriteOptions opt;
    opt.exclusive = true;
    for (int n = 1; n <= kMaxCopyNames; ++n) {
        const std::string name = n == 1 ? stem + ext : stem + "-" + std::to_string(n) + ext;
        if (platform::write_file_atomic_at(dir.get(), name, *bytes, opt)) return;
    }
    throw Error("no free name for a copy of " + rel + " in " + (personal / target).string());
}

// Writes one blob of the base tree to space/rel (replacing what the user had there, which was
// saved) and stages it as the base version.
void put_back_blob(git_repository* repo, git_index* index, const fs::path& space,
                   const std::string& rel, const git_oid& id, std::uint32_t mode) {
    git::Blob blob;
    git::check(git_blob_lookup(blob.out(), repo, &id));
    const std::string_view bytes(static_cast<const char*>(git_blob_rawcontent(blob.get())),
                                 static_cast<std::size_t>(git_blob_rawsize(blob.get())));
    platform::UniqueFd root(::open(space.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root) file_error("open", space, errno);
    const fs::path p(rel);
    auto dir = platform::make_dirs_beneath(root.get(), p.parent_path());
    with_context("put back " + rel, [&] {
        platform::WriteOptions opt;
        opt.mode = mode == GIT_FILEMODE_BLOB_EXECUTABLE ? 0755 : 0644;
        platform::write_file_atomic_at(dir.get(), p.filename().string(), bytes, opt);
    });
    git_index_entry entry{};
    entry.mode = mode;
    entry.id = id;
    entry.file_size = static_cast<std::uint32_t>(bytes.size());
    entry.path = rel.c_str();
    git::check(git_index_add(index, &entry));
}

struct PutBackWalk {
    git_repository* repo;
    git_index* index;
    const fs::path* space;
    const std::string* prefix;
    std::optional<Error> error;
};

int put_back_visitor(const char* root, const git_tree_entry* e, void* payload) {
    auto& w = *static_cast<PutBackWalk*>(payload);
    if (git_tree_entry_type(e) != GIT_OBJECT_BLOB) return 0;  // folders are walked, submodules not
    try {
        put_back_blob(w.repo, w.index, *w.space, *w.prefix + "/" + root + git_tree_entry_name(e),
                      *git_tree_entry_id(e), git_tree_entry_filemode(e));
    } catch (const Error& err) {
        w.error = err;
        return GIT_EUSER;
    }
    return 0;
}

// `put_back_base_version`.
void put_back_base_version(git_repository* repo, const git_tree* base, const std::string& rel,
                           const fs::path& space, git_index* index) {
    git::TreeEntry entry;
    if (git_tree_entry_bypath(entry.out(), base, rel.c_str()) != 0) return;
    switch (git_tree_entry_type(entry.get())) {
        case GIT_OBJECT_BLOB:
            put_back_blob(repo, index, space, rel, *git_tree_entry_id(entry.get()),
                          git_tree_entry_filemode(entry.get()));
            return;
        case GIT_OBJECT_TREE: {
            git::Tree tree;
            git::check(git_tree_lookup(tree.out(), repo, git_tree_entry_id(entry.get())));
            PutBackWalk walk{repo, index, &space, &rel, std::nullopt};
            const int rc = git_tree_walk(tree.get(), GIT_TREEWALK_PRE, put_back_visitor, &walk);
            if (walk.error) throw *walk.error;
            git::check(rc);
            return;
        }
        default:
            return;
    }
}

std::vector<Item> collect_items(git_repository* repo, const git_tree* base, const git_tree* head,
                                const SkillLibraryPolicy& policy) {
    std::vector<Item> items;
    if (policy.keep_all_edits) return items;
    git_diff_options opts = GIT_DIFF_OPTIONS_INIT;
    char shared[] = ".agents/shared";
    char plugins[] = ".agents/plugins";
    char* specs[] = {shared, plugins};
    opts.pathspec = {specs, 2};
    git::Diff diff;
    git::check(git_diff_tree_to_tree(diff.out(), repo, const_cast<git_tree*>(base),
                                     const_cast<git_tree*>(head), &opts));
    auto add = [&](const char* raw) {
        if (!raw) return;
        const std::string_view path(raw);
        if (!text::is_valid_utf8(path)) return;
        Item item;
        if (starts_with(path, kSkillsPrefix)) {
            const auto rest = path.substr(kSkillsPrefix.size());
            const auto slash = rest.find('/');
            if (slash == std::string_view::npos) {
                item = {false, std::string(path)};
            } else {
                item = {true, std::string(rest.substr(0, slash))};
                if (policy.keep_new_and_spared) {
                    git::TreeEntry in_base;
                    if (git_tree_entry_bypath(in_base.out(), base, item.path().c_str()) != 0 ||
                        policy.spared_skills.count(item.text))
                        return;
                }
            }
        } else if (starts_with(path, kSharedPrefix) || starts_with(path, kPluginsPrefix)) {
            item = {false, std::string(path)};
        } else {
            return;
        }
        if (std::find(items.begin(), items.end(), item) == items.end()) items.push_back(item);
    };
    for (std::size_t i = 0, n = git_diff_num_deltas(diff.get()); i < n; ++i) {
        const auto* d = git_diff_get_delta(diff.get(), i);
        add(d->new_file.path);
        add(d->old_file.path);
    }
    return items;
}

}  // namespace

LibraryHealOutcome heal_skill_library(const fs::path& space, const fs::path& personal,
                                      const SkillLibraryPolicy& policy,
                                      const std::string& author_name,
                                      const std::string& author_email) {
    auto repo = git::open_exact(space);
    git::Reference head_ref;
    git::check(git_repository_head(head_ref.out(), repo.get()));
    git::Commit head;
    git::check(git_reference_peel(reinterpret_cast<git_object**>(head.out()), head_ref.get(),
                                  GIT_OBJECT_COMMIT));
    git::Tree head_tree;
    git::check(git_commit_tree(head_tree.out(), head.get()));
    const char* short_name = git_reference_shorthand(head_ref.get());
    if (!short_name || !*short_name) throw Error("unnamed HEAD");
    const git_oid head_id = *git_commit_id(head.get());

    // The base: the origin head remembered for this branch, else the empty tree.
    git::Tree base;
    {
        git_oid id;
        git::Commit commit;
        const std::string ref = std::string("refs/kaddis/origin-heads/") + short_name;
        if (git_reference_name_to_id(&id, repo.get(), ref.c_str()) != 0 ||
            git_commit_lookup(commit.out(), repo.get(), &id) != 0 ||
            git_commit_tree(base.out(), commit.get()) != 0) {
            git::TreeBuilder builder;
            git::check(git_treebuilder_new(builder.out(), repo.get(), nullptr));
            git_oid empty;
            git::check(git_treebuilder_write(&empty, builder.get()));
            git::check(git_tree_lookup(base.out(), repo.get(), &empty));
        }
    }

    LibraryHealOutcome outcome;
    const auto items = collect_items(repo.get(), base.get(), head_tree.get(), policy);
    if (items.empty()) return outcome;

    git::Index index;
    git::check(git_repository_index(index.out(), repo.get()));
    {
        git_oid index_tree;
        git::check(git_index_write_tree(&index_tree, index.get()));
        if (!git_oid_equal(&index_tree, git_tree_id(head_tree.get())))
            throw Error("the index does not match HEAD; leaving the library heal to the next pass");
    }
    // What lies behind a link in the Space is not the library's to touch: such an item is
    // neither saved, removed nor put back (its tree entry stays as HEAD has it).
    std::vector<Item> todo;
    for (const auto& item : items)
        if (!link_on_path(space, item.path())) todo.push_back(item);

    // Save pass.
    for (const auto& item : todo) {
        const std::string rel = item.path();
        if (!item.skill) {
            if (is_regular(space / rel))
                with_context("save your version of " + rel,
                             [&] { save_file_copy(space, personal, rel); });
        } else if (is_regular(space / rel / "SKILL.md")) {
            auto saved = collect_skill_folders(space / rel, personal / "skills", item.text);
            outcome.saved_skills.insert(outcome.saved_skills.end(), saved.begin(), saved.end());
        }
    }
    // Put-back pass.
    for (const auto& item : todo) {
        const std::string rel = item.path();
        if (!item.skill) {
            git_index_remove_bypath(index.get(), rel.c_str());
            if (is_regular(space / rel) && ::unlink((space / rel).c_str()) != 0)
                file_error("delete", space / rel, errno);
        } else {
            git::check(git_index_remove_directory(index.get(), rel.c_str(), 0));
            if (is_folder(space / rel)) {
                std::error_code ec;
                fs::remove_all(space / rel, ec);  // removes links inside, never their targets
                if (ec) throw Error("delete " + (space / rel).string() + ": " + ec.message());
            }
        }
        put_back_base_version(repo.get(), base.get(), rel, space, index.get());
        outcome.put_back.push_back(rel);
    }

    git::check(git_index_write(index.get()));
    // From here on the index file holds the healed tree: whatever fails before the branch has
    // moved puts the branch's own tree back into it, so that later passes do not stop at the
    // index check for good.
    try {
        git_oid new_tree_id;
        git::check(git_index_write_tree(&new_tree_id, index.get()));
        git::Tree new_tree;
        git::check(git_tree_lookup(new_tree.out(), repo.get(), &new_tree_id));
        if (git_oid_equal(&new_tree_id, git_tree_id(head_tree.get()))) return outcome;
        auto sig = git::make_signature(author_name, author_email);
        const char* full_name = git_reference_name(head_ref.get());
        if (!full_name || !*full_name) throw Error("unnamed HEAD");
        git_oid commit_id;
        const git_commit* parents[] = {head.get()};
        git::check(git_commit_create(&commit_id, repo.get(), nullptr, sig.get(), sig.get(), nullptr,
                                     "halvo: keep the workspace skill library as shared (your "
                                     "version is saved as a personal skill)",
                                     new_tree.get(), 1, parents));
        git::Reference moved;
        const int rc =
            git_reference_create_matching(moved.out(), repo.get(), full_name, &commit_id, 1,
                                          &head_id, "halvo: keep the workspace library");
        if (rc < 0)
            throw git::make_error(rc).context(
                "local history moved during the library heal; retrying next pass");
    } catch (...) {
        git::reset_index_to_head(repo.get());
        throw;
    }
    return outcome;
}

}  // namespace halvo::skills
