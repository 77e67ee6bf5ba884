// The git layer in one include: handles and errors, opening and init on `main`, staging and
// commits, the per-Space repository lock, and the configuration pins of a Space repository.
#pragma once

#include "git/error.hpp"
#include "git/handles.hpp"
#include "git/hygiene.hpp"
#include "git/pins.hpp"
#include "git/repo_lock.hpp"
#include "git/repository.hpp"
#include "git/staging.hpp"
