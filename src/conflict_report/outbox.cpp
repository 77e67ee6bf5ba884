// record_conflict_outcome and prune_conflict_outcomes: one statement each, failures kept to the
// module's debug log.
#include "conflict_report/outbox.hpp"

#include <array>

#include "core/best_effort.hpp"
#include "core/error.hpp"
#include "core/log.hpp"

namespace halvo::conflict_report {

void record_conflict_outcome(const db::Pool& pool, const Uuid& project_id,
                             const std::string& rel_path, const std::string& resolution) {
    auto lg = log::get("halvo_lib::conflict_report");
    static constexpr std::array<const char*, 4> kWords = {"merged", "keep_mine", "take_theirs",
                                                          "settled_elsewhere"};
    if (std::find(kWords.begin(), kWords.end(), resolution) == kWords.end()) {
        lg->debug("conflict report: unknown resolution {} not recorded", resolution);
        return;
    }
    try {
        pool.execute(
            "insert into conflict_outcome_outbox (project_id, rel_path, copy_rel_path, resolution, "
            "mine_at, card_open_ms) select project_id, rel_path, copy_rel_path, $3, mine_at, "
            "greatest(0, (extract(epoch from now() - created_at) * 1000))::bigint from "
            "sync_conflicts where project_id = $1 and rel_path = $2 and origin = 'head'",
            {project_id, rel_path, resolution});
    } catch (const std::exception& e) {
        lg->debug("conflict report: could not record the answer for {}: {}", rel_path,
                  display_chain(e));
    }
}

void prune_conflict_outcomes(const db::Pool& pool) {
    try {
        pool.execute(
            "delete from conflict_outcome_outbox where (synced_at is not null and synced_at < "
            "now() "
            "- make_interval(days => $1)) or (synced_at is null and resolved_at < now() - "
            "make_interval(days => $2))",
            {std::int32_t{7}, std::int32_t{30}});
    } catch (const std::exception&) {
        log_best_effort_failure("halvo_lib::conflicts", "pruning the conflict outcome outbox");
    }
}

}  // namespace halvo::conflict_report
