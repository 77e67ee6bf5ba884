// Page publication records: a published page, its status, its access list with visitors, and
// the project's page list, as the cloud answers them and the front end receives them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/record.hpp"

namespace halvo::records {

struct Publication {
    std::string id, slug, updated_at, url;
    std::string access = "public";
};
HALVO_RECORD(Publication, HALVO_F("id", id), HALVO_F("slug", slug),
             HALVO_F("updatedAt", updated_at), HALVO_F("url", url),
             HALVO_F("access", access).dflt())

struct StatusResponse {
    std::optional<Publication> publication;
};
HALVO_RECORD(StatusResponse, HALVO_F("publication", publication))

// One grant of an access list (the cloud client reads page access with it too).
struct AccessEntry {
    std::string kind, value;
};
HALVO_RECORD(AccessEntry, HALVO_F("kind", kind), HALVO_F("value", value))

struct Visitor {
    std::string email, first_seen_at, last_seen_at;
};
HALVO_RECORD(Visitor, HALVO_F("email", email), HALVO_F("firstSeenAt", first_seen_at),
             HALVO_F("lastSeenAt", last_seen_at))

struct PublicationAccess {
    std::string access;
    std::vector<AccessEntry> entries;
    std::vector<Visitor> visitors;
};
HALVO_RECORD(PublicationAccess, HALVO_F("access", access), HALVO_F("entries", entries),
             HALVO_F("visitors", visitors))

struct PublishedPage {
    std::string kind, source_path, slug, url;
};
HALVO_RECORD(PublishedPage, HALVO_F("kind", kind), HALVO_F("sourcePath", source_path),
             HALVO_F("slug", slug), HALVO_F("url", url))

struct PagesResponse {
    std::vector<PublishedPage> publications;
};
HALVO_RECORD(PagesResponse, HALVO_F("publications", publications))

}  // namespace halvo::records
