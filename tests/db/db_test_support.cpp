// Shared helpers of the db tests.
// Process counts come from /proc, so a test sees servers that outlived their handles.
#include "db_test_support.hpp"

#include "platform/proc.hpp"

namespace halvo::test {

int postgres_processes_of(const std::filesystem::path& data_dir) {
    int n = 0;
    for (auto& p : platform::list_processes("postgres"))
        if (p.command_line.find(data_dir.string()) != std::string::npos) ++n;
    return n;
}

}  // namespace halvo::test
