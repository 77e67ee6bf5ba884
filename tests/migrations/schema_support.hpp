// Helpers of the migration tests: the schema fixture turned into DDL in a schema of its own, the
// catalog description that two schemas are compared by, a server with the application's database,
// and a restorer for plain SQL dumps.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/migrate_index.hpp"
#include "db/pool.hpp"
#include "db/server.hpp"
#include "support/test_support.hpp"

namespace halvo::test {

// The statements that create the tables of the fixture file (in the current search path).
std::vector<std::string> fixture_ddl(const std::filesystem::path& fixture);
std::filesystem::path schema_fixture_path();

// One line per column (position, name, type, nullability, default, generated), constraint (not-null
// ones aside) and index of every table of the schema, sorted; names come out unqualified.
std::vector<std::string> describe_schema(const db::Pool& pool, const std::string& schema);

// Runs a plain SQL dump (statements and COPY ... FROM stdin blocks) on the connection.
void restore_plain_dump(db::Connection& c, const std::string& script);

// A real server in a private folder with the application's database "halvo" and its pool.
class IndexServer {
  public:
    explicit IndexServer(const std::string& prefix = "halvo-migrate");
    ~IndexServer();
    const std::filesystem::path& root() const { return dir_.path(); }
    std::filesystem::path app_data_dir() const { return dir_.path() / "app-data"; }
    db::PgServer& server() { return *server_; }
    const db::Pool& pool() const { return *pool_; }
    // A further database on the same server, with its own pool.
    db::Pool create_database(const std::string& name);
    db::DumpTarget dump_target() const;
    // An environment for migrate_local_index_with whose Quit throws QuitCalled.
    db::MigrateEnv env() const;

  private:
    TempDir dir_;
    std::unique_ptr<db::PgServer> server_;
    std::optional<db::Pool> pool_;
};

// Thrown by the test environment's close_without_changes instead of ending the process.
struct QuitCalled {
    std::string title;
    std::string body;
};

}  // namespace halvo::test
