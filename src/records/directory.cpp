// The fleet health report's project entry, built from its database row.
#include "records/directory.hpp"

namespace halvo::records {

ProjectSnapshot project_snapshot(const ProjectSnapshotRow& row) {
    ProjectSnapshot s{row.name,
                      row.project_uid,
                      row.local_project_id,
                      row.channel_uid,
                      row.channel_title,
                      row.space_name,
                      "ok"};
    if (s.channel_title && *s.channel_title == s.name) s.channel_title.reset();
    if (!row.channel_uid)
        s.storage = "no_channel";
    else if (!row.space_name)
        s.storage = "space_missing";
    return s;
}

}  // namespace halvo::records
