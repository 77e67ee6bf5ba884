// The normalisation of mail view filters: the earlier keys folded into the current ones.
#include "records/mail.hpp"

namespace halvo::records {

void normalize(ViewFilters& f) {
    f.labels_in.insert(f.labels_in.end(), f.label_ids.begin(), f.label_ids.end());
    f.label_ids.clear();
    if (f.category) {
        f.categories_in.push_back(*f.category);
        f.category.reset();
    }
    if (f.unread && !f.read) f.read = ReadState::unread;
    if (f.has_attachment && !f.attachment) f.attachment = true;
    if (f.inbox_only && !f.location) f.location = LocationState::inbox;
    f.unread = f.has_attachment = f.inbox_only = false;
}

ViewFilters read_view_filters(const nlohmann::json& value) {
    auto f = rec::read_value<ViewFilters>(value);
    normalize(f);
    return f;
}

}  // namespace halvo::records
