// Kind names and turn ids of agent events, as the thread store files them in their rows.
#include "records/agent_event.hpp"

namespace halvo::records {

std::string_view event_kind(const AgentEvent& e) {
    constexpr auto def = halvo_tagged_def(rec::tag<AgentEvent>{});
    return def.names[e.value.index()];
}

std::optional<std::string> event_turn_id(const AgentEvent& e) {
    return std::visit(
        [](const auto& v) -> std::optional<std::string> {
            if constexpr (requires { v.turn_id; }) {
                return v.turn_id;
            } else {
                return std::nullopt;
            }
        },
        e.value);
}

}  // namespace halvo::records
