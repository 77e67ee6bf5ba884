// The machine poll interval rule and the path-suffix match of link resolution.
#include "records/workspace_results.hpp"

#include <algorithm>

#include "core/text.hpp"

namespace halvo::records {

std::chrono::seconds next_machine_poll_interval(std::chrono::seconds current,
                                                const MachineAnswer& answer) {
    if (!answer.next_poll_seconds) return current;
    const std::uint64_t v = std::clamp<std::uint64_t>(*answer.next_poll_seconds, 30, 3600);
    return std::chrono::seconds(static_cast<std::int64_t>(v));
}

bool path_suffix_matches(std::string_view rel_path, std::string_view lowered_target) {
    std::string p = text::to_lower(rel_path);
    while (text::ends_with(p, ".md")) p.resize(p.size() - 3);
    return text::ends_with(p, lowered_target);
}

}  // namespace halvo::records
