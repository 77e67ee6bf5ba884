// Small records of the cloud client: the transcription answer, a template file and page access
// entries.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/ids.hpp"
#include "core/record.hpp"
#include "records/meetings.hpp"
#include "records/publication.hpp"
#include "records/templates.hpp"

namespace halvo::cloud {

// The transcription answer and a template file are shared wire records (also used by meetings and
// templates): declared once in the records module.
using records::CloudSegment;
using records::CloudTranscription;
using records::TemplateFile;

using records::AccessEntry;

}  // namespace halvo::cloud
