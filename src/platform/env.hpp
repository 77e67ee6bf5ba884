// Environment reading: plain variables and the developer overrides that a release build honours
// only while HALVO_UNSAFE_ENV is set.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace halvo::platform {

// The raw value; nothing when unset or not valid UTF-8.
std::optional<std::string> env_var(const std::string& name);
// The value when set and not blank after trimming (the untrimmed value is returned).
std::optional<std::string> env_non_blank(const std::string& name);

// True when HALVO_UNSAFE_ENV holds any non-blank value ("0" and "false" included).
bool unsafe_env_enabled();
// The trimmed value of an overridable variable, only while overrides are enabled and it is not blank.
std::optional<std::string> env_override(const std::string& name);

// Loads a ".env" file from `start` or the nearest parent that has one; variables already set keep
// their values. A missing or unreadable file is ignored. Returns the file loaded, if any.
std::optional<std::filesystem::path> load_dotenv(const std::filesystem::path& start);

}  // namespace halvo::platform
