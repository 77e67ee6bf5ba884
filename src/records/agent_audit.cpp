// The upload form of a queued approval decision: the label cut to 48 characters and the time as
// RFC 3339 text with the offset +00:00.
#include "records/agent_audit.hpp"

namespace halvo::records {

namespace {

constexpr std::size_t kLabelChars = 48;

std::string first_chars(const std::string& s, std::size_t n) {
    std::size_t i = 0, count = 0;
    while (i < s.size() && count < n) {
        ++i;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
        ++count;
    }
    return s.substr(0, i);
}

}  // namespace

AuditEvent audit_event(const AuditOutboxRow& row) {
    return {row.id.hyphenated(),
            row.thread_id,
            row.title ? first_chars(*row.title, kLabelChars) : std::string(),
            row.request_type,
            row.target,
            row.decision,
            row.decided_by,
            format_rfc3339_offset(row.occurred_at)};
}

}  // namespace halvo::records
