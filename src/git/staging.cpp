// Index and commit helpers shared by every writer of a Space repository.
#include "git/staging.hpp"

#include <cstring>
#include <set>
#include <vector>

#include "core/log.hpp"
#include "core/text.hpp"

namespace halvo::git {

Index open_index(const Repository& repo) {
    Index index;
    check(git_repository_index(index.out(), repo.get()));
    return index;
}

void add_path(const Index& index, std::string_view rel_path) {
    std::string p(rel_path);
    check(git_index_add_bypath(index.get(), p.c_str()));
}

void remove_path(const Index& index, std::string_view rel_path) {
    std::string p(rel_path);
    int rc = git_index_remove_bypath(index.get(), p.c_str());
    if (rc == GIT_ENOTFOUND) return;
    check(rc);
}

void remove_dir(const Index& index, std::string_view rel_dir) {
    std::string p(rel_dir);
    check(git_index_remove_directory(index.get(), p.c_str(), 0));
}

git_index_entry IndexEntry::raw() const {
    git_index_entry e;
    std::memset(&e, 0, sizeof e);
    e.path = path.c_str();
    e.mode = mode;
    e.id = id;
    return e;
}

IndexEntry index_entry_for_path(std::string_view path) {
    IndexEntry e;
    e.path.assign(path);
    for (auto& c : e.path)
        if (c == '\\') c = '/';
    return e;
}

void add_from_buffer(const Index& index, const IndexEntry& entry, std::string_view bytes) {
    auto raw = entry.raw();
    check(git_index_add_from_buffer(index.get(), &raw, bytes.data(), bytes.size()));
}

void add_entry(const Index& index, const IndexEntry& entry) {
    auto raw = entry.raw();
    check(git_index_add(index.get(), &raw));
}

void write_index(const Index& index) {
    check(git_index_write(index.get()));
}

git_oid write_tree(const Repository& repo, const Index& index) {
    git_oid tree;
    check(git_index_write_tree_to(&tree, index.get(), repo.get()));
    return tree;
}

Signature make_signature(const std::string& name, const std::string& email) {
    Signature sig;
    check(git_signature_now(sig.out(), name.c_str(), email.c_str()));
    return sig;
}

Signature make_signature_at(const std::string& name, const std::string& email, std::int64_t when,
                            int offset_minutes) {
    Signature sig;
    check(git_signature_new(sig.out(), name.c_str(), email.c_str(), static_cast<git_time_t>(when),
                            offset_minutes));
    return sig;
}

git_oid commit_on_head(const Repository& repo, const git_oid& tree_id,
                       const git_signature* signature, const std::string& message) {
    Tree tree;
    check(git_tree_lookup(tree.out(), repo.get(), &tree_id));
    Commit parent = head_commit(repo);
    const git_commit* parents[1] = {parent.get()};
    git_oid id;
    check(git_commit_create(&id, repo.get(), "HEAD", signature, signature, nullptr, message.c_str(),
                            tree.get(), parent ? 1 : 0, parents));
    return id;
}

CommitResult commit_index_as(const Repository& repo, const std::string& message,
                             const git_signature* signature) {
    Index index = open_index(repo);
    git_oid tree_id = write_tree(repo, index);
    Tree tree;
    check(git_tree_lookup(tree.out(), repo.get(), &tree_id));
    Commit parent = head_commit(repo);
    if (parent && git_oid_equal(git_commit_tree_id(parent.get()), &tree_id))
        return {oid_hex(*git_commit_id(parent.get())), false};
    const git_commit* parents[1] = {parent.get()};
    git_oid id;
    check(git_commit_create(&id, repo.get(), "HEAD", signature, signature, nullptr, message.c_str(),
                            tree.get(), parent ? 1 : 0, parents));
    return {oid_hex(id), true};
}

CommitResult commit_index(const Repository& repo, const std::string& message,
                          const std::string& name, const std::string& email) {
    Signature sig = make_signature(name, email);
    return commit_index_as(repo, message, sig.get());
}

namespace {

struct LostEntries {
    std::set<std::string>* present;
    std::vector<IndexEntry> lost;
};

int collect_lost(const char* root, const git_tree_entry* entry, void* payload) {
    auto* state = static_cast<LostEntries*>(payload);
    if (git_tree_entry_type(entry) == GIT_OBJECT_TREE) return 0;
    std::string_view name = git_tree_entry_name(entry);
    if (!text::is_valid_utf8(name)) return 0;
    std::string path = std::string(root) + std::string(name);
    if (state->present->count(path)) return 0;
    IndexEntry e;
    e.path = std::move(path);
    e.id = *git_tree_entry_id(entry);
    e.mode = static_cast<std::uint32_t>(git_tree_entry_filemode(entry));
    state->lost.push_back(std::move(e));
    return 0;
}

}  // namespace

Index index_for_staging(const Repository& repo) {
    Index index = open_index(repo);
    Tree tree = head_tree(repo);
    if (!tree) return index;
    std::set<std::string> present;
    for (std::size_t i = 0, n = git_index_entrycount(index.get()); i < n; ++i)
        present.insert(git_index_get_byindex(index.get(), i)->path);
    LostEntries state{&present, {}};
    check(git_tree_walk(tree.get(), GIT_TREEWALK_PRE, collect_lost, &state));
    if (state.lost.empty()) return index;
    auto n = state.lost.size();
    log::get("halvo_lib::watcher")
        ->warn(
            "git: the index had lost {} entr{} HEAD still carries — restored before staging; a "
            "commit was interrupted after writing the index (see index_at_head)",
            n, n == 1 ? "y" : "ies");
    for (const auto& e : state.lost) add_entry(index, e);
    return index;
}

void reset_index_to_head(git_repository* repo) {
    Reference head;
    if (git_repository_head(head.out(), repo) != 0) return;
    Commit commit;
    if (git_reference_peel(reinterpret_cast<git_object**>(commit.out()), head.get(),
                           GIT_OBJECT_COMMIT) != 0)
        return;
    Tree tree;
    if (git_commit_tree(tree.out(), commit.get()) != 0) return;
    Index index;
    if (git_repository_index(index.out(), repo) != 0) return;
    if (git_index_read_tree(index.get(), tree.get()) != 0) return;
    git_index_write(index.get());
}

}  // namespace halvo::git
