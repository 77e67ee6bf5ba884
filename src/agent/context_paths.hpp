// The agent home of a home project: the `.agents` folder inside the project's folder, and the
// project context file `AGENTS.md` in it.
#pragma once

#include <filesystem>

#include "core/ids.hpp"
#include "db/pool.hpp"
#include "spaces/storage.hpp"

namespace halvo::agent {

// The project's folder joined with `.agents/AGENTS.md`; whether the file exists is not checked.
// Fails exactly as the project's folder lookup does (`home_project_dir`), with its error.
std::filesystem::path project_context_path(const db::Pool& pool,
                                           const spaces::StorageServices& storage_services,
                                           const Uuid& home_project);

}  // namespace halvo::agent
