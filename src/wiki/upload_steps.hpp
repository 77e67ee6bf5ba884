// Small steps around stored files: the "file-changed" notice and the file name that accompanies a
// raw-body upload.
#pragma once

#include <string>

#include "core/ids.hpp"
#include "dispatch/call.hpp"
#include "shell/shell.hpp"

namespace halvo::wiki {

// Emits "file-changed" {project_id, rel_path} to every window; a failure to emit is ignored.
void emit_file_changed(const shell::AppHandle& app, const Uuid& space_id,
                       const std::string& rel_path);

// The `x-upload-filename` header of a raw-body call, unchanged, when every byte is a tab or visible
// ASCII (0x20-0x7E); otherwise, or when absent, the error "missing x-upload-filename header".
std::string upload_filename_header(const dispatch::Call& call);

}  // namespace halvo::wiki
