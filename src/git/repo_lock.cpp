// The process-wide map from Space id to that Space's first-come repository lock.
#include "git/repo_lock.hpp"

namespace halvo::git {

std::shared_ptr<TicketLock> repo_lock(const Uuid& space) {
    // Never destroyed: tasks still running at exit may hold a lock.
    static auto* locks = new KeyedLocks<Uuid, TicketLock>();
    return locks->get(space);
}

RepoGuard::RepoGuard(const Uuid& space) : space_(space), lock_(repo_lock(space)) {
    lock_->lock();
}

RepoGuard::~RepoGuard() {
    lock_->unlock();
}

}  // namespace halvo::git
