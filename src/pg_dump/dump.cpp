// The plain SQL dumper over libpq: catalog queries inside one repeatable-read snapshot, rows copied
// out in COPY's text form, objects written in an order that restores into an empty database.
#include "pg_dump/dump.hpp"

#include <libpq-fe.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>

namespace halvo::pgdump {
namespace {

using ResultPtr = std::unique_ptr<PGresult, decltype(&PQclear)>;

ResultPtr exec(pg_conn* c, const std::string& sql) {
    ResultPtr r(PQexec(c, sql.c_str()), &PQclear);
    auto st = PQresultStatus(r.get());
    if (st != PGRES_TUPLES_OK && st != PGRES_COMMAND_OK) {
        std::string msg = PQresultErrorMessage(r.get());
        while (!msg.empty() && (msg.back() == '\n' || msg.back() == ' ')) msg.pop_back();
        throw std::runtime_error("query failed: " + msg + "\nThe command was: " + sql);
    }
    return r;
}

std::string val(const ResultPtr& r, int row, int col) {
    return PQgetvalue(r.get(), row, col);
}
bool is_null(const ResultPtr& r, int row, int col) {
    return PQgetisnull(r.get(), row, col) != 0;
}

class Writer {
  public:
    explicit Writer(std::FILE* f) : f_(f) {}
    void put(const std::string& s) {
        if (std::fwrite(s.data(), 1, s.size(), f_) != s.size())
            throw std::runtime_error(std::string("could not write to output file: ") +
                                     std::strerror(errno));
    }
    void comment(const std::string& title) { put("--\n-- " + title + "\n--\n\n"); }

  private:
    std::FILE* f_;
};

// Every name below comes from the server already quoted by format('%I') or regclass output, with
// the search path empty, so every object is written schema-qualified.
constexpr const char* kUserSchemas = "n.nspname <> 'information_schema' and n.nspname !~ '^pg_'";

void dump_schemas(pg_conn* c, Writer& w) {
    auto r = exec(c, std::string("select format('%I', n.nspname) from pg_namespace n where ") +
                         kUserSchemas + " and n.nspname <> 'public' order by n.nspname");
    for (int i = 0; i < PQntuples(r.get()); ++i) {
        w.comment("Name: " + val(r, i, 0) + "; Type: SCHEMA");
        w.put("CREATE SCHEMA " + val(r, i, 0) + ";\n\n");
    }
}

struct Sequence {
    std::string name;
    std::string owned_by;  // "table.column" for a serial column's sequence
};

std::vector<Sequence> dump_sequences(pg_conn* c, Writer& w) {
    auto r = exec(c, std::string(R"(
        select format('%I.%I', n.nspname, sc.relname),
               format_type(s.seqtypid, null), s.seqstart, s.seqincrement, s.seqmin, s.seqmax,
               s.seqcache, s.seqcycle,
               (select format('%I.%I.%I', tn.nspname, t.relname, a.attname)
                  from pg_depend d
                  join pg_class t on t.oid = d.refobjid
                  join pg_namespace tn on tn.oid = t.relnamespace
                  join pg_attribute a on a.attrelid = t.oid and a.attnum = d.refobjsubid
                 where d.classid = 'pg_class'::regclass and d.objid = sc.oid
                   and d.refclassid = 'pg_class'::regclass and d.deptype = 'a') as owned_by
          from pg_sequence s
          join pg_class sc on sc.oid = s.seqrelid
          join pg_namespace n on n.oid = sc.relnamespace
         where )") + kUserSchemas +
                         R"(
           and not exists (select 1 from pg_depend d where d.objid = sc.oid and d.deptype = 'i')
         order by n.nspname, sc.relname)");
    std::vector<Sequence> out;
    for (int i = 0; i < PQntuples(r.get()); ++i) {
        std::string name = val(r, i, 0);
        w.comment("Name: " + name + "; Type: SEQUENCE");
        w.put("CREATE SEQUENCE " + name + "\n    AS " + val(r, i, 1) + "\n    START WITH " +
              val(r, i, 2) + "\n    INCREMENT BY " + val(r, i, 3) + "\n    MINVALUE " +
              val(r, i, 4) + "\n    MAXVALUE " + val(r, i, 5) + "\n    CACHE " + val(r, i, 6) +
              (val(r, i, 7) == "t" ? "\n    CYCLE" : "") + ";\n\n");
        out.push_back({name, is_null(r, i, 8) ? "" : val(r, i, 8)});
    }
    return out;
}

struct Table {
    std::string oid;
    std::string name;
    std::string copy_columns;  // the columns COPY reads and writes (generated ones left out)
};

std::vector<Table> dump_tables(pg_conn* c, Writer& w) {
    auto tables = exec(c, std::string(R"(
        select t.oid, format('%I.%I', n.nspname, t.relname)
          from pg_class t join pg_namespace n on n.oid = t.relnamespace
         where t.relkind in ('r', 'p') and )") +
                              kUserSchemas + " order by n.nspname, t.relname");
    std::vector<Table> out;
    for (int i = 0; i < PQntuples(tables.get()); ++i) {
        Table t{val(tables, i, 0), val(tables, i, 1), ""};
        auto cols = exec(c, R"(
            select format('%I', a.attname), format_type(a.atttypid, a.atttypmod), a.attnotnull,
                   pg_get_expr(d.adbin, d.adrelid), a.attgenerated, a.attidentity,
                   case when a.attcollation <> 0 and a.attcollation <> ty.typcollation
                        then (select format('%I.%I', cn.nspname, co.collname)
                                from pg_collation co join pg_namespace cn on cn.oid = co.collnamespace
                               where co.oid = a.attcollation) end
              from pg_attribute a
              join pg_type ty on ty.oid = a.atttypid
              left join pg_attrdef d on d.adrelid = a.attrelid and d.adnum = a.attnum
             where a.attrelid = )" +
                                t.oid + R"( and a.attnum > 0 and not a.attisdropped
             order by a.attnum)");
        std::string body;
        for (int j = 0; j < PQntuples(cols.get()); ++j) {
            std::string col = "    " + val(cols, j, 0) + " " + val(cols, j, 1);
            if (!is_null(cols, j, 6)) col += " COLLATE " + val(cols, j, 6);
            std::string gen = val(cols, j, 4), ident = val(cols, j, 5);
            if (!gen.empty()) {
                col += " GENERATED ALWAYS AS (" + val(cols, j, 3) + ")" +
                       (gen == "s" ? " STORED" : " VIRTUAL");
            } else if (!ident.empty()) {
                col += ident == "a" ? " GENERATED ALWAYS AS IDENTITY"
                                    : " GENERATED BY DEFAULT AS IDENTITY";
            } else if (!is_null(cols, j, 3)) {
                col += " DEFAULT " + val(cols, j, 3);
            }
            if (val(cols, j, 2) == "t") col += " NOT NULL";
            body += (body.empty() ? "" : ",\n") + col;
            if (gen.empty())
                t.copy_columns += (t.copy_columns.empty() ? "" : ", ") + val(cols, j, 0);
        }
        auto checks =
            exec(c,
                 "select format('%I', conname), pg_get_constraintdef(oid) from pg_constraint"
                 " where conrelid = " +
                     t.oid +
                     " and contype = 'c' and convalidated"
                     " order by conname");
        for (int j = 0; j < PQntuples(checks.get()); ++j)
            body += (body.empty() ? "" : ",\n") + std::string("    CONSTRAINT ") +
                    val(checks, j, 0) + " " + val(checks, j, 1);
        w.comment("Name: " + t.name + "; Type: TABLE");
        w.put("CREATE TABLE " + t.name + " (\n" + body + "\n);\n\n");
        out.push_back(std::move(t));
    }
    return out;
}

void copy_rows(pg_conn* c, Writer& w, const Table& t) {
    w.comment("Data for Name: " + t.name + "; Type: TABLE DATA");
    std::string cols = t.copy_columns.empty() ? "" : " (" + t.copy_columns + ")";
    w.put("COPY " + t.name + cols + " FROM stdin;\n");
    ResultPtr r(PQexec(c, ("COPY " + t.name + cols + " TO STDOUT").c_str()), &PQclear);
    if (PQresultStatus(r.get()) != PGRES_COPY_OUT)
        throw std::runtime_error("Dumping the contents of table " + t.name +
                                 " failed: " + PQresultErrorMessage(r.get()));
    for (;;) {
        char* buf = nullptr;
        int n = PQgetCopyData(c, &buf, 0);
        if (n == -1) break;
        if (n < 0)
            throw std::runtime_error(std::string("Dumping the contents of table ") + t.name +
                                     " failed: " + PQerrorMessage(c));
        std::string row(buf, static_cast<std::size_t>(n));
        PQfreemem(buf);
        w.put(row);
    }
    ResultPtr end(PQgetResult(c), &PQclear);
    if (PQresultStatus(end.get()) != PGRES_COMMAND_OK)
        throw std::runtime_error("Dumping the contents of table " + t.name +
                                 " failed: " + PQresultErrorMessage(end.get()));
    while (PGresult* extra = PQgetResult(c)) PQclear(extra);
    w.put("\\.\n\n");
}

void dump_sequence_values(pg_conn* c, Writer& w, const std::vector<Sequence>& seqs) {
    for (const auto& s : seqs) {
        auto r = exec(c, "select last_value, is_called from " + s.name);
        w.comment("Name: " + s.name + "; Type: SEQUENCE SET");
        w.put("SELECT pg_catalog.setval('" + s.name + "', " + val(r, 0, 0) + ", " +
              (val(r, 0, 1) == "t" ? "true" : "false") + ");\n\n");
    }
    // Identity columns: their implicit sequences are set through the column.
    auto ids = exec(c, std::string(R"(
        select format('%I.%I', n.nspname, t.relname), a.attname, pg_get_serial_sequence(format('%I.%I', n.nspname, t.relname), a.attname)
          from pg_attribute a join pg_class t on t.oid = a.attrelid join pg_namespace n on n.oid = t.relnamespace
         where a.attidentity <> '' and not a.attisdropped and )") +
                           kUserSchemas);
    for (int i = 0; i < PQntuples(ids.get()); ++i) {
        auto r = exec(c, "select last_value, is_called from " + val(ids, i, 2));
        std::string col = val(ids, i, 1);
        std::string lit;
        for (char ch : col) lit += ch == '\'' ? std::string("''") : std::string(1, ch);
        w.put("SELECT pg_catalog.setval(pg_catalog.pg_get_serial_sequence('" + val(ids, i, 0) +
              "', '" + lit + "'), " + val(r, 0, 0) + ", " +
              (val(r, 0, 1) == "t" ? "true" : "false") + ");\n\n");
    }
}

void dump_constraints(pg_conn* c, Writer& w, const char* types, const char* title) {
    auto r = exec(c, std::string(R"(
        select format('%I.%I', n.nspname, t.relname), format('%I', k.conname), pg_get_constraintdef(k.oid)
          from pg_constraint k
          join pg_class t on t.oid = k.conrelid
          join pg_namespace n on n.oid = t.relnamespace
         where k.contype = any ()") +
                         types + ") and " + kUserSchemas + R"(
           and (k.contype <> 'c' or not k.convalidated)
         order by n.nspname, t.relname, k.conname)");
    for (int i = 0; i < PQntuples(r.get()); ++i) {
        w.comment("Name: " + val(r, i, 0) + " " + val(r, i, 1) + "; Type: " + title);
        w.put("ALTER TABLE ONLY " + val(r, i, 0) + "\n    ADD CONSTRAINT " + val(r, i, 1) + " " +
              val(r, i, 2) + ";\n\n");
    }
}

void dump_indexes(pg_conn* c, Writer& w) {
    auto r = exec(c, std::string(R"(
        select format('%I.%I', n.nspname, ic.relname), pg_get_indexdef(i.indexrelid)
          from pg_index i
          join pg_class ic on ic.oid = i.indexrelid
          join pg_class t on t.oid = i.indrelid
          join pg_namespace n on n.oid = t.relnamespace
         where )") + kUserSchemas +
                         R"( and t.relkind in ('r', 'p', 'm')
           and not exists (select 1 from pg_constraint k where k.conindid = i.indexrelid and k.contype in ('p', 'u', 'x'))
         order by n.nspname, ic.relname)");
    for (int i = 0; i < PQntuples(r.get()); ++i) {
        w.comment("Name: " + val(r, i, 0) + "; Type: INDEX");
        w.put(val(r, i, 1) + ";\n\n");
    }
}

void dump_functions(pg_conn* c, Writer& w) {
    auto r = exec(c, std::string(R"(
        select p.oid::regprocedure::text, pg_get_functiondef(p.oid)
          from pg_proc p join pg_namespace n on n.oid = p.pronamespace
         where )") + kUserSchemas +
                         R"( and p.prokind in ('f', 'p')
           and not exists (select 1 from pg_depend d where d.objid = p.oid and d.deptype = 'e')
         order by p.oid)");
    for (int i = 0; i < PQntuples(r.get()); ++i) {
        w.comment("Name: " + val(r, i, 0) + "; Type: FUNCTION");
        w.put(val(r, i, 1) + ";\n\n");
    }
}

void dump_views(pg_conn* c, Writer& w) {
    // Views in creation order, so one that reads another comes after it.
    auto r = exec(c, std::string(R"(
        select format('%I.%I', n.nspname, v.relname), pg_get_viewdef(v.oid)
          from pg_class v join pg_namespace n on n.oid = v.relnamespace
         where v.relkind = 'v' and )") +
                         kUserSchemas + " order by v.oid");
    for (int i = 0; i < PQntuples(r.get()); ++i) {
        w.comment("Name: " + val(r, i, 0) + "; Type: VIEW");
        std::string def = val(r, i, 1);
        while (!def.empty() && (def.back() == ';' || def.back() == '\n' || def.back() == ' '))
            def.pop_back();
        w.put("CREATE VIEW " + val(r, i, 0) + " AS\n" + def + ";\n\n");
    }
}

void dump_triggers(pg_conn* c, Writer& w) {
    auto r = exec(c, std::string(R"(
        select format('%I', tg.tgname), pg_get_triggerdef(tg.oid)
          from pg_trigger tg
          join pg_class t on t.oid = tg.tgrelid
          join pg_namespace n on n.oid = t.relnamespace
         where not tg.tgisinternal and )") +
                         kUserSchemas + " order by n.nspname, t.relname, tg.tgname");
    for (int i = 0; i < PQntuples(r.get()); ++i) {
        w.comment("Name: " + val(r, i, 0) + "; Type: TRIGGER");
        w.put(val(r, i, 1) + ";\n\n");
    }
}

}  // namespace

void dump_database(pg_conn* c, std::FILE* out) {
    if (PQsetClientEncoding(c, "UTF8") != 0)
        throw std::runtime_error("invalid client encoding \"UTF8\" specified");
    exec(c, "BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY");
    exec(c, "SELECT pg_catalog.set_config('search_path', '', false)");
    exec(c, "SET extra_float_digits TO 3");
    exec(c, "SET DATESTYLE = ISO");
    exec(c, "SET INTERVALSTYLE = POSTGRES");
    exec(c, "SET statement_timeout = 0");
    Writer w(out);
    auto version = exec(c, "SHOW server_version");
    w.put("--\n-- PostgreSQL database dump\n--\n\n-- Dumped from database version " +
          val(version, 0, 0) +
          "\n\nSET statement_timeout = 0;\nSET lock_timeout = 0;\n"
          "SET idle_in_transaction_session_timeout = 0;\nSET client_encoding = 'UTF8';\n"
          "SET standard_conforming_strings = on;\n"
          "SELECT pg_catalog.set_config('search_path', '', false);\n"
          "SET check_function_bodies = false;\nSET xmloption = content;\n"
          "SET client_min_messages = warning;\nSET row_security = off;\n\n");
    dump_schemas(c, w);
    dump_functions(c, w);
    auto seqs = dump_sequences(c, w);
    auto tables = dump_tables(c, w);
    for (const auto& s : seqs) {
        if (s.owned_by.empty()) continue;
        w.put("ALTER SEQUENCE " + s.name + " OWNED BY " + s.owned_by + ";\n\n");
    }
    dump_views(c, w);
    for (const auto& t : tables) copy_rows(c, w, t);
    dump_sequence_values(c, w, seqs);
    dump_constraints(c, w, "'{p,u,x,c}'::char[]", "CONSTRAINT");
    dump_indexes(c, w);
    dump_triggers(c, w);
    dump_constraints(c, w, "'{f}'::char[]", "FK CONSTRAINT");
    exec(c, "COMMIT");
    w.put("--\n-- PostgreSQL database dump complete\n--\n\n");
}

namespace {

void usage_error(const std::string& message) {
    std::fprintf(
        stderr, "pg_dump: error: %s\npg_dump: hint: Try \"pg_dump --help\" for more information.\n",
        message.c_str());
}

constexpr const char* kHelp =
    "pg_dump dumps a database as a plain SQL script.\n\n"
    "Usage:\n  pg_dump [OPTION]... [DBNAME]\n\n"
    "Options:\n"
    "  -f, --file=FILENAME      output file name (standard output when absent)\n"
    "  -d, --dbname=DBNAME      database to dump\n"
    "  -h, --host=HOSTNAME      database server host\n"
    "  -p, --port=PORT          database server port number\n"
    "  -U, --username=NAME      connect as specified database user\n"
    "  -V, --version            output version information, then exit\n"
    "  -?, --help               show this help, then exit\n\n"
    "The password is taken from the PGPASSWORD environment variable.\n";

}  // namespace

int run_pg_dump(const std::vector<std::string>& args) {
    std::map<std::string, std::string> opt;
    std::vector<std::string> positional;
    static const std::map<std::string, std::string> longs = {{"--host", "host"},
                                                             {"--port", "port"},
                                                             {"--username", "user"},
                                                             {"--dbname", "dbname"},
                                                             {"--file", "file"}};
    static const std::map<std::string, std::string> shorts = {
        {"-h", "host"}, {"-p", "port"}, {"-U", "user"}, {"-d", "dbname"}, {"-f", "file"}};
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-?") {
            std::fputs(kHelp, stdout);
            return 0;
        }
        if (a == "--version" || a == "-V") {
            std::puts("pg_dump (PostgreSQL) 18.4");
            return 0;
        }
        std::string key, value;
        bool has_value = false;
        if (auto eq = a.find('='); a.rfind("--", 0) == 0 && eq != std::string::npos) {
            auto it = longs.find(a.substr(0, eq));
            if (it == longs.end()) {
                usage_error("unrecognized option \"" + a + "\"");
                return 1;
            }
            key = it->second;
            value = a.substr(eq + 1);
            has_value = true;
        } else if (auto it = longs.find(a); it != longs.end()) {
            key = it->second;
        } else if (a.size() > 2 && a[0] == '-' && a[1] != '-' && shorts.count(a.substr(0, 2))) {
            key = shorts.at(a.substr(0, 2));
            value = a.substr(2);
            has_value = true;
        } else if (auto it2 = shorts.find(a); it2 != shorts.end()) {
            key = it2->second;
        } else if (!a.empty() && a[0] == '-') {
            usage_error("unrecognized option \"" + a + "\"");
            return 1;
        } else {
            positional.push_back(a);
            continue;
        }
        if (!has_value) {
            if (i + 1 >= args.size()) {
                usage_error("option requires an argument -- '" + a + "'");
                return 1;
            }
            value = args[++i];
        }
        opt[key] = value;
    }
    if (positional.size() > 1) {
        usage_error("too many command-line arguments (first is \"" + positional[1] + "\")");
        return 1;
    }
    if (!positional.empty() && !opt.count("dbname")) opt["dbname"] = positional[0];

    std::vector<const char*> keys, values;
    for (const char* k : {"host", "port", "user", "dbname"}) {
        if (auto it = opt.find(k); it != opt.end()) {
            keys.push_back(k);
            values.push_back(it->second.c_str());
        }
    }
    keys.push_back("fallback_application_name");
    values.push_back("pg_dump");
    keys.push_back(nullptr);
    values.push_back(nullptr);
    std::unique_ptr<PGconn, decltype(&PQfinish)> conn(
        PQconnectdbParams(keys.data(), values.data(), 1), &PQfinish);
    if (PQstatus(conn.get()) != CONNECTION_OK) {
        std::string msg = PQerrorMessage(conn.get());
        while (!msg.empty() && msg.back() == '\n') msg.pop_back();
        std::fprintf(stderr, "pg_dump: error: %s\n", msg.c_str());
        return 1;
    }

    std::FILE* out = stdout;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(nullptr, &std::fclose);
    if (auto it = opt.find("file"); it != opt.end() && it->second != "-") {
        // The dump holds the user's data: readable by its owner only.
        mode_t old = ::umask(077);
        file.reset(std::fopen(it->second.c_str(), "wb"));
        ::umask(old);
        if (!file) {
            std::fprintf(stderr, "pg_dump: error: could not open output file \"%s\": %s\n",
                         it->second.c_str(), std::strerror(errno));
            return 1;
        }
        out = file.get();
    }
    try {
        dump_database(conn.get(), out);
        if (std::fflush(out) != 0)
            throw std::runtime_error(std::string("could not write to output file: ") +
                                     std::strerror(errno));
        if (file) {
            std::FILE* f = file.release();
            if (std::fclose(f) != 0)
                throw std::runtime_error(std::string("could not close output file: ") +
                                         std::strerror(errno));
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pg_dump: error: %s\n", e.what());
        return 1;
    }
    return 0;
}

}  // namespace halvo::pgdump
