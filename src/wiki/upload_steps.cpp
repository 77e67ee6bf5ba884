// The file-changed notice and the upload file-name header.
#include "wiki/upload_steps.hpp"

#include "core/best_effort.hpp"
#include "core/error.hpp"
#include "core/record.hpp"

namespace halvo::wiki {

namespace {
struct FileChanged {
    std::string project_id;
    std::string rel_path;
};
HALVO_RECORD(FileChanged, HALVO_F("project_id", project_id), HALVO_F("rel_path", rel_path))
}  // namespace

void emit_file_changed(const shell::AppHandle& app, const Uuid& space_id,
                       const std::string& rel_path) {
    if (!app.valid()) return;
    try {
        app.emit("file-changed", rec::write(FileChanged{space_id.hyphenated(), rel_path}));
    } catch (const std::exception&) {
        log_best_effort_failure("halvo_lib", "emitting file-changed");
    }
}

std::string upload_filename_header(const dispatch::Call& call) {
    auto value = call.header("x-upload-filename");
    if (!value) throw Error("missing x-upload-filename header");
    for (char ch : *value) {
        auto c = static_cast<unsigned char>(ch);
        if (!(c == '\t' || (c >= 0x20 && c <= 0x7E)))
            throw Error("missing x-upload-filename header");
    }
    return std::string(*value);
}

}  // namespace halvo::wiki
