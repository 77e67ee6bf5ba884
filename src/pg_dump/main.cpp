// halvo-pg-dump: the dumper's executable, installed where the server's own pg_dump would be looked
// for.
#include <string>
#include <vector>

#include "pg_dump/dump.hpp"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return halvo::pgdump::run_pg_dump(args);
}
