// Owning handles for libgit2 objects (each freed exactly once by its libgit2 free function) and the
// process-wide library start that every entry point of this layer makes sure of.
#pragma once

#include <git2.h>

#include <utility>

namespace halvo::git {

// Starts libgit2 once per process (never shut down: handles may outlive any one caller).
void ensure_init();

// A move-only owner of one libgit2 object. `out()` hands libgit2 the slot to fill, freeing what was
// held before: `check(git_repository_open(repo.out(), path))`.
template <class T, void (*Free)(T*)>
class Handle {
  public:
    Handle() = default;
    explicit Handle(T* raw) : raw_(raw) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    Handle(Handle&& other) noexcept : raw_(std::exchange(other.raw_, nullptr)) {}
    Handle& operator=(Handle&& other) noexcept {
        if (this != &other) reset(std::exchange(other.raw_, nullptr));
        return *this;
    }
    ~Handle() { reset(); }

    T* get() const { return raw_; }
    T* operator->() const { return raw_; }
    explicit operator bool() const { return raw_ != nullptr; }
    T** out() {
        reset();
        return &raw_;
    }
    T* release() { return std::exchange(raw_, nullptr); }
    void reset(T* raw = nullptr) {
        if (raw_) Free(raw_);
        raw_ = raw;
    }

  private:
    T* raw_ = nullptr;
};

using Repository = Handle<git_repository, git_repository_free>;
using Index = Handle<git_index, git_index_free>;
using Tree = Handle<git_tree, git_tree_free>;
using TreeEntry = Handle<git_tree_entry, git_tree_entry_free>;
using TreeBuilder = Handle<git_treebuilder, git_treebuilder_free>;
using Commit = Handle<git_commit, git_commit_free>;
using Blob = Handle<git_blob, git_blob_free>;
using Object = Handle<git_object, git_object_free>;
using Signature = Handle<git_signature, git_signature_free>;
using Reference = Handle<git_reference, git_reference_free>;
using ReferenceIterator = Handle<git_reference_iterator, git_reference_iterator_free>;
using Reflog = Handle<git_reflog, git_reflog_free>;
using Config = Handle<git_config, git_config_free>;
using Revwalk = Handle<git_revwalk, git_revwalk_free>;
using StatusList = Handle<git_status_list, git_status_list_free>;
using Diff = Handle<git_diff, git_diff_free>;
using Remote = Handle<git_remote, git_remote_free>;
using AnnotatedCommit = Handle<git_annotated_commit, git_annotated_commit_free>;
using Odb = Handle<git_odb, git_odb_free>;

}  // namespace halvo::git
