// Reading the check answer and the receipt rows; the change event.
#include "notices/notices.hpp"

#include <nlohmann/json.hpp>

#include "core/log.hpp"
#include "db/pool.hpp"
#include "shell/shell.hpp"

namespace halvo::notices {

std::optional<WireNotice> decode_wire_notice(const nlohmann::json& value) {
    try {
        return rec::read_value<WireNotice>(value);
    } catch (const std::exception& e) {
        log::get("halvo_lib::notices")->warn("notices: one notice ignored ({})", e.what());
        return std::nullopt;
    }
}

std::vector<WireNotice> read_check_answer(const std::vector<nlohmann::json>& answer) {
    std::vector<WireNotice> out;
    out.reserve(answer.size());
    for (const auto& element : answer)
        if (auto notice = decode_wire_notice(element)) out.push_back(std::move(*notice));
    return out;
}

void emit_notices_changed(const shell::AppHandle& app) {
    try {
        app.emit(kNoticesChangedEvent, "null");
    } catch (const std::exception&) {
        // The front end reads the list again on its next look; nothing is lost.
    }
}

NoticeReceipt read_notice_receipt(const db::Row& row) {
    return row.record<NoticeReceipt>();
}

}  // namespace halvo::notices
