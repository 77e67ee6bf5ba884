// Records of the personal desk for the front end: the combined app list entry, where the desk's
// own page is, and the desk's pins (read by column, written with the reference under `ref`).
#pragma once

#include <optional>
#include <string>

#include "core/ids.hpp"
#include "core/record.hpp"
#include "desk/app_summary.hpp"

namespace halvo::desk {

enum class AppKind { Html, Openui };
HALVO_ENUM(AppKind, HALVO_V(AppKind::Html, "html"), HALVO_V(AppKind::Openui, "openui"))

// One app of a project's list (also called the project app); its page is the app page.
using ProjectApp = AppSummary;
using AppPage = AppPageRef;

// One app of the combined list of every project (also called the app list entry): the project
// app's fields, then where it lives.
struct DeskApp {
    std::string slug, title, updated_at, kind;
    std::optional<AppPageRef> page;
    Uuid space_id;
    std::optional<Uuid> home_project_id;  // none for an app of the desk itself
    std::string section;
};
HALVO_RECORD(DeskApp, HALVO_F("slug", slug), HALVO_F("title", title),
             HALVO_F("updatedAt", updated_at), HALVO_F("kind", kind),
             HALVO_F("page", page).skip_absent(), HALVO_F("spaceId", space_id),
             HALVO_F("homeProjectId", home_project_id), HALVO_F("section", section))
using AppListEntry = DeskApp;

inline DeskApp desk_app(const AppSummary& app, const Uuid& space_id,
                        const std::optional<Uuid>& home_project_id, std::string section) {
    return {app.slug, app.title, app.updated_at,  app.kind,
            app.page, space_id,  home_project_id, std::move(section)};
}

struct DeskPage {
    AppKind kind = AppKind::Html;
    Uuid space_id;
    std::string rel_path;
};
HALVO_RECORD(DeskPage, HALVO_F("kind", kind), HALVO_F("spaceId", space_id),
             HALVO_F("relPath", rel_path))

// Read from a `myspace_pins` row, where the reference is the column `item_ref`.
struct DeskPin {
    std::string item_key, kind;
    std::optional<Uuid> project_id;
    std::string ref;
    std::string title;
};
HALVO_RECORD(DeskPin, HALVO_F("item_key", item_key), HALVO_F("kind", kind),
             HALVO_F("project_id", project_id), HALVO_F("item_ref", ref).no_write(),
             HALVO_F("ref", ref).no_read(), HALVO_F("title", title))

}  // namespace halvo::desk
