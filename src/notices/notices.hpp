// Server notices as the cloud sends them and as this machine keeps them: reading the check
// answer, the change event, and the receipt row (when this machine showed and closed a notice).
#pragma once

#include <optional>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/ids.hpp"
#include "core/timestamp.hpp"
#include "records/org.hpp"

namespace halvo::shell {
class AppHandle;
}
namespace halvo::db {
class Row;
}

namespace halvo::notices {

using records::WireNotice;
// `PendingNotice`: one notice to show, with its first shown time (the front end's camelCase form).
using PendingNotice = records::NoticeView;

inline constexpr const char* kNoticesChangedEvent = "notice://changed";

// `decode_wire_notice`: one element of the check answer (object or eight-value array form);
// nothing, with the warning "notices: one notice ignored (<reason>)", when it does not read.
std::optional<WireNotice> decode_wire_notice(const nlohmann::json& value);

// `read_check_answer` (also `read_wire_notices`): the readable notices in answer order.
std::vector<WireNotice> read_check_answer(const std::vector<nlohmann::json>& answer);

// `emit_notices_changed` (also `emit_notice_changed`): "notice://changed" with a null payload to
// every window; a failure is ignored.
void emit_notices_changed(const shell::AppHandle& app);

// `NoticeReceipt`: an owed receipt as read for shipping.
struct NoticeReceipt {
    Uuid notice_id;
    std::optional<Timestamp> shown_at;
    std::optional<Timestamp> acked_at;
};
HALVO_RECORD(NoticeReceipt, HALVO_F("notice_id", notice_id), HALVO_F("shown_at", shown_at),
             HALVO_F("acked_at", acked_at))
// Reads the three columns by name; throws on a missing column or a value that does not decode.
NoticeReceipt read_notice_receipt(const db::Row& row);

}  // namespace halvo::notices
