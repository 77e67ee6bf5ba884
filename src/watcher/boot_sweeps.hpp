// The sweeps that run once per workspace watch or per process: the orphan document scrub, the body
// search backfill and the boot re-resolution of broken links.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "db/pool.hpp"
#include "spaces/workspaces.hpp"

namespace halvo::watcher {

// `restore_skill_front_matter`: the SKILL.md text with its page keys taken out of the front
// matter; none without a page id or with an unreadable front matter.
std::optional<std::string> restore_skill_front_matter(std::string_view text);

// `scrub_orphan_docs`: pages of files under ".agents" or ".halvo" folders removed with their
// links, parent and tree entries; a SKILL.md among them gets its front matter back.
void scrub_orphan_docs(const db::Pool& pool, const spaces::Workspace& workspace);

// `backfill_body_search`: page bodies without a search vector read from disk and filled.
void backfill_body_search(const db::Pool& pool, const spaces::Workspace& workspace);

// `boot_reresolve_links`: one more chance for every broken link of a reachable Space.
void boot_reresolve_links(const db::Pool& pool);

}  // namespace halvo::watcher
