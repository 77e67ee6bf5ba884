// Text tests on channel messages and channel-turn errors: the images a message embeds, the other
// agent a message addresses first, and the marker of a turn that had already become visible.
#pragma once

#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvo::channels {

// Ids of `![alt](attachment:ID)` references, in order, duplicates kept.
std::vector<std::string> image_attachment_ids(std::string_view message);

// The trimmed text between the first "](agent:" and the next ")"; none when missing or empty.
// (The channel storage module's `first_agent_mention`.)
std::optional<std::string> first_agent_mention(std::string_view message);

// The first agent link's id when it names an agent other than `own_id`; none without an own id,
// for the id "agent", and for the own id itself.
std::optional<std::string> other_agent_mention(std::string_view message,
                                               const std::optional<std::string>& own_id);

inline constexpr std::string_view kTurnAlreadyVisible = "turn_already_visible";
// True when the error's answer text (its outermost layer) holds "turn_already_visible".
bool is_turn_already_visible(const std::exception& e);

}  // namespace halvo::channels
