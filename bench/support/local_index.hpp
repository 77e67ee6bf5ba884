// A benchmark's own local index: the real server living in a folder of the benchmark (install
// folder "pg", data "pgdata"), started, with one database migrated to this build.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "db/pool.hpp"
#include "db/server.hpp"
#include "migrations/migration_set.hpp"

namespace halvo::bench {

// The server stops when the handle goes.
inline std::unique_ptr<db::PgServer> start_local_index(const std::filesystem::path& folder,
                                                       const std::string& database) {
    db::ServerSettings s;
    s.installation_dir = folder / "pg";
    s.data_dir = folder / "pgdata";
    s.configuration = {{"lc_messages", "C"}};
    auto server = std::make_unique<db::PgServer>(s);
    server->setup();
    server->start();
    server->create_database(database);
    auto c = db::Connection::open(server->url(database),
                                  std::chrono::steady_clock::now() + std::chrono::seconds(30));
    for (const auto& m : migrations::embedded_migrations().migrations) c->run_script(m.sql);
    return server;
}

}  // namespace halvo::bench
