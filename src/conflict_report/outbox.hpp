// The conflict outcome outbox: the answer to a head-decided conflict recorded from its conflict
// row before that row is deleted, and the prune of shipped and abandoned answers.
#pragma once

#include <string>

#include "core/ids.hpp"
#include "db/pool.hpp"

namespace halvo::conflict_report {

// `record_conflict_outcome`: copies the Space's conflict row at `rel_path` into the outbox with the
// answer (`keep_mine`, `take_theirs`, `merged` or `settled_elsewhere`, byte for byte) when the head
// decided that conflict. An unknown word or a database error is a debug line; never throws.
void record_conflict_outcome(const db::Pool& pool, const Uuid& project_id,
                             const std::string& rel_path, const std::string& resolution);

// `prune_conflict_outcomes`: shipped answers go 7 days after shipping, unshipped ones 30 days after
// the answer. A database error is dropped; never throws.
void prune_conflict_outcomes(const db::Pool& pool);

}  // namespace halvo::conflict_report
