// Which Spaces have a pull landing in them right now: sync marks a Space for the length of a
// landing, and the delete converge leaves the Space's missing files alone meanwhile (they are
// arriving, not deleted).
#pragma once

#include <map>
#include <mutex>

#include "core/ids.hpp"

namespace halvo::watcher {

// Marks one Space as landing a pull for the mark's lifetime; marks of one Space nest.
class PullLandingMark {
  public:
    explicit PullLandingMark(const Uuid& space);
    ~PullLandingMark();
    PullLandingMark(const PullLandingMark&) = delete;
    PullLandingMark& operator=(const PullLandingMark&) = delete;

  private:
    Uuid space_;
};

// Whether a pull is landing in the Space at this moment (the process-wide marks).
bool pull_is_landing(const Uuid& space);

}  // namespace halvo::watcher
