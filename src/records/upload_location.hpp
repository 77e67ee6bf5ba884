// Where a stored file landed, as commands hand it back to the front end: the Space and the path
// inside it.
#pragma once

#include <string>

#include "core/ids.hpp"
#include "core/record.hpp"

namespace halvo::records {

struct UploadLocation {
    Uuid project_id;       // the Space the file was written into
    std::string rel_path;  // the path inside that Space, joined with "/"
};
HALVO_RECORD(UploadLocation, HALVO_F("projectId", project_id), HALVO_F("relPath", rel_path))

}  // namespace halvo::records
