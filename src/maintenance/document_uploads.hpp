// The upload store the application gives the maintenance pass: the document store's uploads and
// the Personal Space lookups.
#pragma once

#include <memory>

#include "maintenance/maintenance.hpp"

namespace halvo::maintenance {

// One store for the whole process; it holds no state of its own.
std::shared_ptr<UploadStore> document_upload_store();

}  // namespace halvo::maintenance
