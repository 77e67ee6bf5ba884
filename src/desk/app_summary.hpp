// The app list entry answered by `project_app_list`: one per app folder under "apps" holding
// "index.html" (an "html" app, with the page it opens) or "app.openui" (an "openui" app).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/ids.hpp"
#include "core/record.hpp"

namespace halvo::desk {

struct AppPageRef {
    Uuid space_id;
    std::string rel_path;  // ends with "/apps/<slug>/index.html"
};
HALVO_RECORD(AppPageRef, HALVO_F("spaceId", space_id), HALVO_F("relPath", rel_path))

struct AppSummary {
    std::string slug;
    std::string title;
    std::string updated_at;  // RFC 3339
    std::string kind;        // "html" or "openui"
    std::optional<AppPageRef> page;
};
HALVO_RECORD(AppSummary, HALVO_F("slug", slug), HALVO_F("title", title),
             HALVO_F("updatedAt", updated_at), HALVO_F("kind", kind),
             HALVO_F("page", page).skip_absent())

// The slug cut at every "-", empty pieces dropped, each piece's first character upper-cased,
// joined with single blanks.
std::string app_title_from_slug(std::string_view slug);

}  // namespace halvo::desk
