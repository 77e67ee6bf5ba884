// The process-wide marks of Spaces that a pull is landing in, counted so that overlapping landings
// of one Space keep it marked until the last one ends.
#include "watcher/pull_landing.hpp"

namespace halvo::watcher {
namespace {

struct Landings {
    std::mutex mu;
    std::map<Uuid, int> count;
};

Landings& landings() {
    static Landings l;
    return l;
}

}  // namespace

PullLandingMark::PullLandingMark(const Uuid& space) : space_(space) {
    auto& l = landings();
    std::lock_guard lk(l.mu);
    ++l.count[space_];
}

PullLandingMark::~PullLandingMark() {
    auto& l = landings();
    std::lock_guard lk(l.mu);
    if (auto it = l.count.find(space_); it != l.count.end() && --it->second <= 0) l.count.erase(it);
}

bool pull_is_landing(const Uuid& space) {
    auto& l = landings();
    std::lock_guard lk(l.mu);
    return l.count.count(space) > 0;
}

}  // namespace halvo::watcher
