// The answer texts of commands: the display text of a failed step, and the JSON text of results.
#pragma once

#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace halvo::dispatch {

// The answer text of a failure: the outermost layer of a layered error alone (no causes appended),
// used as it stands; `what()` of any other exception. Never fails.
std::string error_message(const std::exception& e);
std::string error_message(const std::exception_ptr& e);

// `null` for no text, else the text as a JSON string (quote, backslash and controls below U+0020
// escaped; everything else written as its UTF-8 bytes). Never fails.
std::string json_string_or_null(const std::optional<std::string>& text);
std::string json_string(std::string_view text);

// The JSON text of any result; ill-formed UTF-8 inside strings is replaced rather than failing.
std::string json_text(const nlohmann::json& value);
// Records keep their declared key order.
std::string json_text(const nlohmann::ordered_json& value);
inline constexpr const char* kJsonNull = "null";

}  // namespace halvo::dispatch
