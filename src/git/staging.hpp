// Staging and committing in a Space repository: the index, entries added from the working folder or
// from bytes, tree writes, signatures, and commits on HEAD. Callers hold the Space's repository
// lock.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "git/handles.hpp"
#include "git/repository.hpp"

namespace halvo::git {

// The repository's index, as read from disk.
Index open_index(const Repository& repo);

// Stages the working-folder file at `rel_path` ("/"-separated, relative to the working folder).
void add_path(const Index& index, std::string_view rel_path);
// Unstages `rel_path`; a path the index lacks is no error.
void remove_path(const Index& index, std::string_view rel_path);
// Unstages every entry under the folder `rel_dir`.
void remove_dir(const Index& index, std::string_view rel_dir);

// An index entry built by this layer: the path with every "\" turned into "/", file mode 100644 and
// every other field (times, device, inode, owner, group, size, id, flags) zero. `raw()` points into
// this object, so keep it alive while libgit2 reads the entry.
// (`index_entry_for_path` and `pointer_index_entry` are this one operation.)
struct IndexEntry {
    std::string path;
    git_oid id{};
    std::uint32_t mode = GIT_FILEMODE_BLOB;
    git_index_entry raw() const;
};
IndexEntry index_entry_for_path(std::string_view path);

// Stages `bytes` as the content of `entry` (a blob is written; the working folder is not touched).
void add_from_buffer(const Index& index, const IndexEntry& entry, std::string_view bytes);
// Stages `entry` as it stands (its id must name an object the repository holds).
void add_entry(const Index& index, const IndexEntry& entry);

// Writes the index to disk.
void write_index(const Index& index);
// Writes the index as a tree of the repository; the tree's id.
git_oid write_tree(const Repository& repo, const Index& index);

// A signature with the current time, or with the given time (seconds since 1970, offset in
// minutes).
Signature make_signature(const std::string& name, const std::string& email);
Signature make_signature_at(const std::string& name, const std::string& email, std::int64_t when,
                            int offset_minutes);

// Creates a commit of `tree` on HEAD (the current branch moves; an unborn one is born) with HEAD's
// commit as the parent when there is one, `signature` as author and committer. A HEAD that reads
// but cannot be peeled to a commit fails. Always makes a commit.
git_oid commit_on_head(const Repository& repo, const git_oid& tree, const git_signature* signature,
                       const std::string& message);

struct CommitResult {
    std::string id;  // 40 lower-case hexadecimal digits
    bool created = false;
};
// `commit_index`: writes the repository's index as a tree and commits it on HEAD with a signature
// of `name` and `email` at the current time. When the tree equals the parent's, no commit is made
// and HEAD's id comes back with created = false.
CommitResult commit_index(const Repository& repo, const std::string& message,
                          const std::string& name, const std::string& email);
// The same with a signature the caller made (its time is used as it stands).
CommitResult commit_index_as(const Repository& repo, const std::string& message,
                             const git_signature* signature);

// `index_for_staging`: the repository's index (read, not yet written), after re-adding every file
// entry that HEAD's tree carries and the index lost (a commit interrupted after writing the index
// leaves such a state); a HEAD that cannot be read or peeled to a tree leaves the index as read.
// One warning names the count when entries were restored.
Index index_for_staging(const Repository& repo);

// Puts HEAD's tree back into the repository's index and writes it, so that a pass stopped between
// its index write and its branch move leaves no staged state behind that stops later passes for
// good. Best effort: a HEAD that cannot be read or any failure on the way leaves the index as it
// is.
void reset_index_to_head(git_repository* repo);

}  // namespace halvo::git
