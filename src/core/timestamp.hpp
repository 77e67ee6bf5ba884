// Timestamps of records: UTC instants with nanoseconds, their RFC 3339 texts ("Z" and "+00:00"
// forms with the 3/6/9-digit fraction rule) and the RFC 3339 reader with its error texts.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <variant>

namespace halvo {

using Timestamp = std::chrono::sys_time<std::chrono::nanoseconds>;

// A timestamp whose text form writes the offset as +00:00 instead of "Z" (times that records
// carry as ready-made RFC 3339 text: calendar times, audit decisions, log lines, asset touches).
struct OffsetTimestamp {
    Timestamp value{};
    auto operator<=>(const OffsetTimestamp&) const = default;
};

// 2026-10-24T09:15:02Z, 2026-10-24T09:15:02.250Z, ...: the fraction only when it is not zero,
// with 3, 6 or 9 digits (the fewest that are exact).
std::string format_rfc3339(Timestamp t);
// The same with the offset written as +00:00.
std::string format_rfc3339_offset(Timestamp t);
void append_rfc3339(std::string& out, Timestamp t, bool z_suffix = true);

// Reads RFC 3339 text with any offset (also a space or "t" between date and time, "z" or "UTC" in
// any letter case, and the
// offsets +hh, +hhmm and +hh:mm that the database writes) and converts it to UTC. On failure
// the error is one of "input contains invalid characters", "premature end of input",
// "trailing input" or "input is out of range".
std::variant<Timestamp, std::string> parse_rfc3339(std::string_view text);

}  // namespace halvo
