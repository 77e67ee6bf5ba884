// The closed vocabulary of visual blocks an agent may draw in a chat reply (built into the
// program), and its text form for the agent's instructions.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace halvo::chat_blocks {

// The whole vocabulary document, parsed once; its objects keep their keys in byte order.
const nlohmann::json& chat_block_vocabulary();

// One property for the instructions: name, "?" when optional, ": " and its type text (the enum's
// texts quoted and joined with " | ", else `type`, else "string").
std::string chat_block_prop_text(std::string_view name, const nlohmann::json& spec);

// One line per kind, in byte order of the kind names:
// "- Kind: { prop: type, ... } - description [accepts children]\n".
std::string chat_block_lines();

}  // namespace halvo::chat_blocks
