// The maintenance pass's upload store over the document store's uploads and the Personal Space
// lookups.
#include "maintenance/document_uploads.hpp"

#include "spaces/personal.hpp"
#include "spaces/storage.hpp"
#include "wiki/uploads.hpp"

namespace halvo::maintenance {
namespace {

class DocumentUploadStore : public UploadStore {
  public:
    explicit DocumentUploadStore(std::shared_ptr<spaces::StorageServices> storage)
        : storage_(std::move(storage)) {}
    std::string save_upload(const db::Pool& pool, const Uuid& home_project,
                            const std::string& file_name, const std::string& bytes) override {
        return wiki::save_upload(pool, spaces::services_or_none(storage_), home_project, file_name,
                                 bytes)
            .absolute_path.string();
    }
    std::string save_upload_in_space(const db::Pool& pool, const Uuid& space,
                                     const std::string& file_name,
                                     const std::string& bytes) override {
        return wiki::save_upload_in_space(pool, space, file_name, bytes).absolute_path.string();
    }
    std::optional<Uuid> find_personal_space(const db::Pool& pool, const Uuid& workspace) override {
        if (auto space = spaces::find_personal_space(pool, workspace)) return space->id;
        return std::nullopt;
    }
    Uuid personal_space_storage(const db::Pool& pool, const Uuid& workspace) override {
        return spaces::personal_space_storage(pool, workspace).space_id;
    }

  private:
    std::shared_ptr<spaces::StorageServices> storage_;
};

}  // namespace

std::shared_ptr<UploadStore> document_upload_store(
    std::shared_ptr<spaces::StorageServices> storage) {
    return std::make_shared<DocumentUploadStore>(std::move(storage));
}

}  // namespace halvo::maintenance
