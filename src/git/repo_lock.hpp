// The Space repository lock: one first-come lock per Space id, shared by every writer of that
// Space's repository and of the index rows that go with it. Not re-entrant; hold one at a time.
#pragma once

#include <memory>

#include "core/ids.hpp"
#include "core/locks.hpp"

namespace halvo::git {

// `repo_lock`: the one lock of the Space, created unlocked on first use and kept for the life of
// the process (every caller for one id gets the same lock). Never waits for the lock itself.
std::shared_ptr<TicketLock> repo_lock(const Uuid& space);

// Holds a Space's repository lock from construction (waiting, first come first served) to
// destruction. Functions that must run under the lock take a `const RepoGuard&` as proof.
class RepoGuard {
  public:
    explicit RepoGuard(const Uuid& space);
    ~RepoGuard();
    RepoGuard(const RepoGuard&) = delete;
    RepoGuard& operator=(const RepoGuard&) = delete;

    const Uuid& space() const { return space_; }

  private:
    Uuid space_;
    std::shared_ptr<TicketLock> lock_;
};

}  // namespace halvo::git
