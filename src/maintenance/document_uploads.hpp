// The upload store the application gives the maintenance pass: the document store's uploads and
// the Personal Space lookups.
#pragma once

#include <memory>

#include "maintenance/maintenance.hpp"
#include "spaces/storage.hpp"

namespace halvo::maintenance {

// A store that resolves home projects' storage with the services given (none: every such service
// fails).
std::shared_ptr<UploadStore> document_upload_store(
    std::shared_ptr<spaces::StorageServices> storage);

}  // namespace halvo::maintenance
