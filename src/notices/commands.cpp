// Command bodies of the notices module, on the interactive pool.
#include "notices/commands.hpp"

#include "context/app_context.hpp"
#include "db/app_state.hpp"
#include "dispatch/args.hpp"
#include "dispatch/registry.hpp"
#include "notices/receipts.hpp"

namespace halvo::notices {
namespace {

std::string notices_pending(dispatch::Call& c) {
    return rec::write(pending_notices(c.context().index.need(c)->pool));
}

std::string notice_shown(dispatch::Call& c) {
    auto state = c.context().index.need(c);
    auto id = dispatch::json_field<Uuid>(c, "id");
    record_notice_receipt(c.context().cloud_session.need(c), state->pool, id,
                          ReceiptColumn::shown_at);
    return "null";
}

std::string notice_acked(dispatch::Call& c) {
    auto state = c.context().index.need(c);
    auto id = dispatch::json_field<Uuid>(c, "id");
    record_notice_receipt(c.context().cloud_session.need(c), state->pool, id,
                          ReceiptColumn::acked_at);
    return "null";
}

}  // namespace

void register_commands(dispatch::Registry& registry) {
    registry.add("notices_pending", &notices_pending);
    registry.add("notice_shown", &notice_shown);
    registry.add("notice_acked", &notice_acked);
}

}  // namespace halvo::notices
