// The project anchor as the document tree names it; the one reader and writer live in the home
// module, below both this module and the watcher.
#pragma once

#include "home/project_anchor.hpp"

namespace halvo::wiki {

using home::clear_project_anchor;
using home::ProjectAnchor;
using home::read_project_anchor;
using home::write_project_anchor;

}  // namespace halvo::wiki
