// The fixture reader and DDL builder, the catalog description, the test server and the restorer.
#include "schema_support.hpp"

#include <libpq-fe.h>
#include <re2/re2.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "core/error.hpp"
#include "core/text.hpp"
#include "db_test_support.hpp"

namespace halvo::test {

namespace fs = std::filesystem;

namespace {

std::string trimmed(std::string_view s) {
    return std::string(text::trim(s));
}

// "references t (c), on delete cascade" / "check: expr" / "generated, stored: expr" / ...
struct ColumnKey {
    std::vector<std::string> inline_parts;
    std::vector<std::string> references;  // "t (c) on delete cascade"
    std::string generated;
};

ColumnKey parse_key(const std::string& key) {
    ColumnKey out;
    for (auto part : text::split(key, ';')) {
        std::string p = trimmed(part);
        if (p.empty()) continue;
        if (p == "primary key" || p == "unique") {
            out.inline_parts.push_back(p);
        } else if (text::starts_with(p, "check:")) {
            out.inline_parts.push_back("check (" + trimmed(p.substr(6)) + ")");
        } else if (text::starts_with(p, "generated, stored:")) {
            out.generated = trimmed(p.substr(18));
        } else if (text::starts_with(p, "references ")) {
            std::string r = p.substr(11);
            r = text::replace_all(r, ", on delete", " on delete");
            out.references.push_back(r);
        } else {
            throw Error("unknown column key in the schema fixture: " + p);
        }
    }
    return out;
}

}  // namespace

fs::path schema_fixture_path() {
    return fs::path(HALVO_SOURCE_DIR) / "tests" / "fixtures" / "local_index_schema.txt";
}

std::vector<std::string> fixture_ddl(const fs::path& fixture) {
    std::ifstream in(fixture);
    if (!in) throw Error("cannot read " + fixture.string());
    std::vector<std::string> creates, indexes, foreign_keys;
    std::string table;
    std::vector<std::string> body;
    auto flush = [&] {
        if (table.empty()) return;
        creates.push_back("create table " + table + " (\n  " + text::join(body, ",\n  ") + "\n)");
        body.clear();
    };
    RE2 named_constraint(R"((\w+): (primary key|unique|check) (.*))");
    RE2 index_line(R"((\w+): (unique )?(gin )?on (.*?)(?: where (.*))?)");
    std::string line;
    while (std::getline(in, line)) {
        std::string s = trimmed(line);
        if (s.empty() || s[0] == '#') continue;
        if (text::starts_with(s, "table ")) {
            flush();
            table = trimmed(s.substr(6));
            continue;
        }
        if (text::starts_with(s, "constraint ")) {
            std::string rest = s.substr(11), name, kind, def;
            if (RE2::FullMatch(rest, named_constraint, &name, &kind, &def)) {
                if (kind == "check") def = "(" + def + ")";
                body.push_back("constraint " + name + " " + kind + " " + def);
            } else {
                body.push_back(rest);
            }
            continue;
        }
        if (text::starts_with(s, "index ")) {
            std::string name, unique, gin, cols, where;
            if (!RE2::FullMatch(s.substr(6), index_line, &name, &unique, &gin, &cols, &where))
                throw Error("bad index line in the schema fixture: " + s);
            std::string ddl = "create " + std::string(unique.empty() ? "" : "unique ") + "index " +
                              name + " on " + table + (gin.empty() ? " " : " using gin ") + cols;
            if (!where.empty()) ddl += " where " + where;
            indexes.push_back(ddl);
            continue;
        }
        auto cells = text::split(s, '|');
        if (cells.size() != 5) throw Error("bad column line in the schema fixture: " + s);
        std::string name = trimmed(cells[0]), type = trimmed(cells[1]), null = trimmed(cells[2]),
                    def = trimmed(cells[3]);
        ColumnKey key = parse_key(trimmed(cells[4]));
        std::string col = name + " " + type;
        if (!key.generated.empty()) col += " generated always as (" + key.generated + ") stored";
        if (null == "no") col += " not null";
        if (!def.empty()) col += " default " + def;
        for (auto& p : key.inline_parts) col += " " + p;
        body.push_back(col);
        for (auto& r : key.references)
            foreign_keys.push_back("alter table " + table + " add foreign key (" + name +
                                   ") references " + r);
    }
    flush();
    std::vector<std::string> all = creates;
    all.insert(all.end(), indexes.begin(), indexes.end());
    all.insert(all.end(), foreign_keys.begin(), foreign_keys.end());
    return all;
}

std::vector<std::string> describe_schema(const db::Pool& pool, const std::string& schema) {
    auto c = pool.acquire();
    // Names print unqualified when their schema is the search path.
    c->execute("select set_config('search_path', $1, false)", {schema});
    auto rows = c->query(R"(
        select format('%s column %s %s %s %s default=%s generated=%s', c.relname, a.position, a.attname,
                      format_type(a.atttypid, a.atttypmod), case when a.attnotnull then 'not null' else 'null' end,
                      coalesce(pg_get_expr(d.adbin, d.adrelid), ''), a.attgenerated) as line
          from pg_class c
          join pg_namespace n on n.oid = c.relnamespace
          join (select *, row_number() over (partition by attrelid order by attnum) as position
                  from pg_attribute where attnum > 0 and not attisdropped) a on a.attrelid = c.oid
          left join pg_attrdef d on d.adrelid = c.oid and d.adnum = a.attnum
         where n.nspname = $1 and c.relkind = 'r'
        union all
        select format('%s constraint %s %s', c.relname, k.conname, pg_get_constraintdef(k.oid))
          from pg_constraint k join pg_class c on c.oid = k.conrelid join pg_namespace n on n.oid = c.relnamespace
         where n.nspname = $1 and k.contype <> 'n'
        union all
        select format('%s index %s', c.relname, regexp_replace(pg_get_indexdef(i.indexrelid), ' ON \S+\.', ' ON '))
          from pg_index i join pg_class c on c.oid = i.indrelid join pg_namespace n on n.oid = c.relnamespace
         where n.nspname = $1
        union all
        select format('%s table', c.relname)
          from pg_class c join pg_namespace n on n.oid = c.relnamespace
         where n.nspname = $1 and c.relkind = 'r'
        order by 1)",
                         {schema});
    c->execute("reset search_path");
    std::vector<std::string> out;
    for (const db::Row& r : rows) out.push_back(r.text("line"));
    return out;
}

void restore_plain_dump(db::Connection& c, const std::string& script) {
    std::istringstream in(script);
    std::string line, pending;
    auto flush = [&] {
        if (!text::is_blank(pending)) c.run_script(pending);
        pending.clear();
    };
    while (std::getline(in, line)) {
        if (text::starts_with(line, "COPY ") && text::ends_with(line, "FROM stdin;")) {
            flush();
            PGresult* r = PQexec(c.raw(), line.c_str());
            bool ok = PQresultStatus(r) == PGRES_COPY_IN;
            std::string err = PQresultErrorMessage(r);
            PQclear(r);
            if (!ok) throw Error("restore: " + err);
            while (std::getline(in, line) && line != "\\.") {
                line += '\n';
                if (PQputCopyData(c.raw(), line.data(), static_cast<int>(line.size())) != 1)
                    throw Error("restore: copy data failed");
            }
            PQputCopyEnd(c.raw(), nullptr);
            PGresult* end = PQgetResult(c.raw());
            ok = PQresultStatus(end) == PGRES_COMMAND_OK;
            err = PQresultErrorMessage(end);
            PQclear(end);
            while (PGresult* extra = PQgetResult(c.raw())) PQclear(extra);
            if (!ok) throw Error("restore: " + err);
            continue;
        }
        pending += line + "\n";
    }
    flush();
}

IndexServer::IndexServer(const std::string& prefix) : dir_(prefix) {
    server_ = std::make_unique<db::PgServer>(server_settings_in(dir_.path()));
    server_->setup();
    server_->start();
    server_->create_database("halvo");
    pool_ = db::open_interactive_pool(server_->url("halvo"));
    fs::create_directories(app_data_dir());
}

IndexServer::~IndexServer() {
    pool_->close();
    server_->stop();
}

db::Pool IndexServer::create_database(const std::string& name) {
    server_->create_database(name);
    return db::open_background_pool(server_->url(name));
}

db::DumpTarget IndexServer::dump_target() const {
    const auto& s = server_->settings();
    return {s.host, s.port, s.username, s.password, server_->install_dir()};
}

db::MigrateEnv IndexServer::env() const {
    db::MigrateEnv e;
    e.app_data_dir = app_data_dir();
    e.database = "halvo";
    e.pool = &*pool_;
    e.dump = dump_target();
    e.close_without_changes = [](const std::string& title, const std::string& body) {
        throw QuitCalled{title, body};
    };
    return e;
}

}  // namespace halvo::test
