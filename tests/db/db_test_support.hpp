// Shared helpers of the db tests: a private folder with its own server settings, and a look at
// which server processes still hold a data directory.
#pragma once

#include <filesystem>
#include <string>

#include "db/server.hpp"
#include "support/test_support.hpp"

namespace halvo::test {

// Settings for a server living entirely inside `root` (install folder "pg", data "pgdata").
inline db::ServerSettings server_settings_in(const std::filesystem::path& root) {
    db::ServerSettings s;
    s.installation_dir = root / "pg";
    s.data_dir = root / "pgdata";
    s.configuration = {{"lc_messages", "C"}};
    return s;
}

// Number of running postgres processes whose command line names the data directory.
int postgres_processes_of(const std::filesystem::path& data_dir);

}  // namespace halvo::test
