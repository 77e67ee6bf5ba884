// Collection record entries and views, saved field values, and the records of importing outside
// files into a Space (the files handed over, progress, and where a file landed).
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/record.hpp"

namespace halvo::records {

// One record of a collection (also called the record row); also read by column from the index.
struct RecordEntry {
    std::string rec_id;
    nlohmann::json data;
    bool valid = false;
    std::optional<std::string> title;
    bool archived = false;
    std::string rel_path;
};
HALVO_RECORD(RecordEntry, HALVO_F("rec_id", rec_id), HALVO_F("data", data), HALVO_F("valid", valid),
             HALVO_F("title", title), HALVO_F("archived", archived), HALVO_F("rel_path", rel_path))
using RecordRow = RecordEntry;

// One record as its view reads it (also called the record detail).
struct RecordView {
    std::string rec_id;
    nlohmann::json data;
    std::string body;
    std::optional<std::string> title, icon, icon_color;
    bool archived = false;
};
HALVO_RECORD(RecordView, HALVO_F("rec_id", rec_id), HALVO_F("data", data), HALVO_F("body", body),
             HALVO_F("title", title), HALVO_F("icon", icon), HALVO_F("icon_color", icon_color),
             HALVO_F("archived", archived))
using RecordDetail = RecordView;

// One member's value of one field; the value may be JSON null but its key must be there.
struct FieldValue {
    std::string rec_id;
    nlohmann::json value;
};
HALVO_RECORD(FieldValue, HALVO_F("rec_id", rec_id), HALVO_F("value", value))

// One file handed over by the front end, with its bytes as numbers 0 to 255.
struct ImportFileArg {
    std::string rel;
    std::vector<std::uint8_t> bytes;
};
HALVO_RECORD(ImportFileArg, HALVO_F("rel", rel), HALVO_F("bytes", bytes))

struct ImportProgress {
    std::uint64_t done = 0, total = 0;
};
HALVO_RECORD(ImportProgress, HALVO_F("done", done), HALVO_F("total", total))

struct FileLocation {
    Uuid project_id;
    std::string rel_path;
};
HALVO_RECORD(FileLocation, HALVO_F("projectId", project_id), HALVO_F("relPath", rel_path))

}  // namespace halvo::records
