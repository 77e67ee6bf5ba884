// Paths of a home project's agent home, below the project's folder as the folder lookup
// gives it.
#include "agent/context_paths.hpp"

#include "wiki/project_folder.hpp"

namespace halvo::agent {

std::filesystem::path project_context_path(const db::Pool& pool,
                                           const spaces::StorageServices& storage_services,
                                           const Uuid& home_project) {
    return wiki::home_project_dir(pool, storage_services, home_project) / ".agents" / "AGENTS.md";
}

}  // namespace halvo::agent
