// The Space directory read from the local index: project and workspace rows, the file index.
#pragma once

#include "db/pool.hpp"
#include "schemes/services.hpp"

namespace halvo::schemes {

class DbSpaceDirectory : public SpaceDirectory {
  public:
    explicit DbSpaceDirectory(db::Pool pool) : pool_(std::move(pool)) {}

    std::string project_root(const Uuid& project) override;
    std::string project_space_kind(const Uuid& project) override;
    bool space_remote_kind(const Uuid& project) override;
    std::optional<bool> indexed_file_local_only(const Uuid& project,
                                                const std::string& rel_path) override;
    bool access_lost(const Uuid& project) override;

  private:
    db::Pool pool_;
};

}  // namespace halvo::schemes
