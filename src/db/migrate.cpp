// The migration runner's entry point as the start-up calls it: the running server's settings become
// the dump target, and Quit stops the server before the process ends.
#include "db/migrate.hpp"

#include "db/migrate_index.hpp"

namespace halvo::db {

void migrate_local_index(const std::filesystem::path& app_data_dir, const std::string& db_name,
                         const Pool& pool, PgServer& server) {
    MigrateEnv env;
    env.app_data_dir = app_data_dir;
    env.database = db_name;
    env.pool = &pool;
    const ServerSettings& s = server.settings();
    env.dump = DumpTarget{s.host, s.port, s.username, s.password, server.install_dir()};
    // Quit leaves the index exactly as it was: the server shuts down cleanly before the exit.
    env.before_exit = [&pool, &server] {
        pool.close();
        server.stop();
    };
    migrate_local_index_with(env);
}

}  // namespace halvo::db
