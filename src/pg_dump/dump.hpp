// Our stand-in for the server's pg_dump: the same command line and exit behaviour, writing a plain
// SQL script (schema and data) of one database that a fresh server of the same major restores.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

struct pg_conn;

namespace halvo::pgdump {

// Writes the whole database the connection is open on to `out`: schemas, sequences, tables with
// their defaults, generated columns and checks, the rows (COPY ... FROM stdin), sequence values,
// primary keys, unique and exclusion constraints, indexes, foreign keys, views, functions and
// triggers, as of one snapshot. Throws std::runtime_error with the server's message.
void dump_database(pg_conn* conn, std::FILE* out);

// The program: parses pg_dump's options (--host, --port, --username, --dbname, --file and their
// short forms), connects (the password comes from PGPASSWORD), dumps and returns the exit status:
// 0 on success, 1 on any failure with "pg_dump: error: ..." on standard error.
int run_pg_dump(const std::vector<std::string>& args);

}  // namespace halvo::pgdump
