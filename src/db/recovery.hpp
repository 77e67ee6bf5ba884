// What the user sees when the local index cannot be used as it is: the text for a database written
// by a newer build, the Rebuild / Quit question (with its unattended limit) and the orderly exit
// with a boot report that leaves everything untouched.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace halvo::db {

// The applied versions this build does not know, and the schema_breaks reasons among them.
struct NewerIndex {
    std::vector<std::int64_t> versions;
    std::vector<std::string> reasons;
};

// "[177, 178]"
std::string bracketed_versions(const std::vector<std::int64_t>& versions);

// "This computer's local index was written by a newer version of Kaddis (it carries change{s}
// {versions}) and this version cannot read it:", an empty line and one "  • {reason}" line per
// reason; the empty text when there is no record.
std::string describe_schema_breaks(const std::optional<NewerIndex>& newer);

// Whether user texts are in Brazilian Portuguese. The start-up installs the application's answer;
// until then the texts are English.
void set_ui_language_probe(std::function<bool()> speaks_portuguese);
bool recovery_speaks_portuguese();

inline constexpr std::chrono::seconds kRebuildQuestionUnattendedLimit{600};

// Shows the Rebuild / Quit question; true only when the Rebuild button was chosen. No dialog in
// smoke-test mode (false). An unanswered question ends the process after 600 s (below).
bool ask_rebuild(const std::string& title, const std::string& body);
// The watchdog's end of an unanswered question: the console line, a boot-failure report, and
// exit status 1 (the start failed; nothing was changed).
[[noreturn]] void end_unattended_rebuild_question();
// ask_rebuild with the fixed title and head for a database written by a newer build.
bool ask_rebuild_newer_index();

// The title and body of the question after a failed migration, in the user's language.
std::string failed_migration_title();
std::string failed_migration_body();

// Writes "halvo: {title}" and the body to standard error, appends a boot report to
// logs/boot-failure.log and ends the process (status 0: the user chose to quit and nothing
// changed; status 1 after reporting the smoke result in smoke-test mode).
[[noreturn]] void close_without_changes(const std::string& title, const std::string& body);

}  // namespace halvo::db
