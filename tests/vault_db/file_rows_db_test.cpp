// `files` rows: the writers' effects on each column and on the page row, the readers by exact
// path and by key, the mtime stamp, the database's UTF-8 cluster and `path_key` against the
// database's own normalisation.
#include <gtest/gtest.h>

#include "vault/file_rows.hpp"
#include "vault/space_path.hpp"
#include "vault_db_fixture.hpp"

namespace halvo::vault {
namespace {

class FileRows : public test::VaultDbFixture {};

TEST_F(FileRows, ThePathKeyIsTheRowIdentity) {
    auto s = add_space("s");
    auto id = upsert_file_row(pool(), s, "notes/plan.md", "h1", std::string("c1"));
    auto id2 = upsert_file_row(pool(), s, "Notes/Plan.md", "h2", std::string(""));
    EXPECT_EQ(id, id2);
    auto row = get_indexed_file(pool(), s, "Notes/Plan.md");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->content_hash, "h2");
    EXPECT_EQ(row->last_commit, "");  // empty, not null
    EXPECT_TRUE(row->mtime);          // updated_at stands in
    EXPECT_FALSE(get_indexed_file(pool(), s, "notes/plan.md"));
    EXPECT_FALSE(file_id_of(pool(), s, "notes/plan.md"));
    auto by_key = get_indexed_file_by_key(pool(), s, "NOTES/PLAN.MD");
    ASSERT_TRUE(by_key);
    EXPECT_EQ(by_key->rel_path, "Notes/Plan.md");
    // NFD and NFC forms are one row.
    upsert_file_row(pool(), s, "Cafe\xCC\x81.md", "x", std::nullopt);
    upsert_file_row(pool(), s, "Caf\xC3\xA9.md", "y", std::nullopt);
    EXPECT_EQ(count("select count(*) as n from files where project_id = $1", {s}), 2);
    EXPECT_TRUE(get_indexed_file_by_key(pool(), s, "CAFE\xCC\x81.md"));
    EXPECT_FALSE(get_indexed_file(pool(), add_space("t"), "Notes/Plan.md"));
}

TEST_F(FileRows, WritersMoveARowBetweenKinds) {
    auto s = add_space("s");
    put(s, "s", "doc.md", "---\nid: D\n---\nbody\n");
    EXPECT_EQ(count("select count(*) as n from pages"), 1);
    pool().execute("update files set synced_commit = 'sc'");
    auto lo = upsert_local_only_file(pool(), s, "doc.md", "local:1:2", "oversize");
    EXPECT_TRUE(lo.local_only);
    EXPECT_FALSE(lo.mtime);
    EXPECT_EQ(count("select count(*) as n from pages"), 0);
    auto row = pool().query_one("select * from files");
    EXPECT_TRUE(row.is_null("last_commit"));
    EXPECT_EQ(row.text("synced_commit"), "sc");
    EXPECT_FALSE(row.is_null("mtime"));
    EXPECT_EQ(local_only_reason_of(pool(), s, "doc.md"), "oversize");

    upsert_blob_file_row(pool(), s, "doc.md", "b1", "c2");
    pool().execute("update files set blob_uploaded = true");
    upsert_blob_file_row(pool(), s, "doc.md", "b1", "c3");
    EXPECT_FALSE(get_indexed_file(pool(), s, "doc.md")->blob_uploaded);
    pool().execute("update files set blob_uploaded = true");
    upsert_blob_file_row_keep_upload(pool(), s, "doc.md", "b1", "c4");
    EXPECT_TRUE(get_indexed_file(pool(), s, "doc.md")->blob_uploaded);
    upsert_blob_file_row_keep_upload(pool(), s, "doc.md", "b2", "c5");
    EXPECT_FALSE(get_indexed_file(pool(), s, "doc.md")->blob_uploaded);
    upsert_pulled_blob_file_row(pool(), s, "new.bin", "b3", "c6");
    EXPECT_TRUE(get_indexed_file(pool(), s, "new.bin")->blob_uploaded);
    EXPECT_EQ(get_indexed_file(pool(), s, "new.bin")->blob_sha256, "b3");

    // index_file makes any row an ordinary file again.
    auto f = put(s, "s", "doc.md", "---\nid: D\n---\nbody\n", "c7");
    EXPECT_FALSE(f.local_only);
    EXPECT_FALSE(f.blob_sha256);
    auto again = get_indexed_file(pool(), s, "doc.md");
    EXPECT_FALSE(again->local_only);
    EXPECT_FALSE(again->blob_sha256);
    EXPECT_FALSE(again->blob_uploaded);
    EXPECT_FALSE(local_only_reason_of(pool(), s, "doc.md"));
}

TEST_F(FileRows, MtimeAndAgentData) {
    auto s = add_space("s");
    test::write_text(folder("s") / "old.bin", "x");
    const auto t = std::chrono::system_clock::from_time_t(-86400 * 365);  // before 1970
    std::filesystem::last_write_time(
        folder("s") / "old.bin",
        std::filesystem::file_time_type::clock::now() + (t - std::chrono::system_clock::now()));
    upsert_file_row(pool(), s, "old.bin", "h", std::nullopt);
    set_file_mtime(pool(), s, "old.bin", folder("s") / "old.bin");
    auto row = get_indexed_file(pool(), s, "old.bin");
    EXPECT_LT(row->mtime->time_since_epoch().count(), 0);
    const auto stamped = row->mtime;
    set_file_mtime(pool(), s, "OLD.bin", folder("s") / "old.bin");   // exact path only
    set_file_mtime(pool(), s, "old.bin", folder("s") / "gone.bin");  // no metadata: nothing
    EXPECT_EQ(get_indexed_file(pool(), s, "old.bin")->mtime, stamped);

    upsert_local_only_file(pool(), s, ".agents/runs/log.json", "h", "agent-data");
    upsert_local_only_file(pool(), s, ".agents/runs/big.json", "h", "oversize");
    upsert_local_only_file(pool(), s, ".agents/runs/case.json", "h", "Agent-Data");
    upsert_local_only_file(pool(), s, ".agents/plan.md", "h", "agent-data");
    EXPECT_TRUE(is_agent_data_file(pool(), s, ".agents/runs/log.json"));
    EXPECT_FALSE(is_agent_data_file(pool(), s, ".agents/runs/big.json"));
    EXPECT_FALSE(is_agent_data_file(pool(), s, ".agents/runs/case.json"));
    EXPECT_FALSE(is_agent_data_file(pool(), s, ".agents/plan.md"));
    EXPECT_FALSE(is_agent_data_file(pool(), s, ".agents/runs/none.json"));
}

TEST_F(FileRows, TheClusterIsUtf8AndThePathKeyEqualsTheDatabases) {
    EXPECT_EQ(pool()
                  .query_one("select pg_encoding_to_char(encoding) as e from pg_database where "
                             "datname = current_database()")
                  .text("e"),
              "UTF8");
    const std::vector<std::string> paths = {
        "Plain/ASCII.md",
        "Caf\xC3\xA9.md",   // composed é
        "Cafe\xCC\x81.md",  // decomposed é
        "\xC3\x89"
        "COLE/\xC3\x85ngstr\xC3\xB6m.md",
        "A\xCC\x8A"
        "ngstro\xCC\x88m",                      // decomposed Å and ö
        "\xC4\xB0stanbul.md",                   // Turkish dotted capital I
        "\xC4\xB1\xC4\xB0I.md",                 // dotless i, dotted I, plain I
        "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3.md",  // ΟΔΟΣ: capital sigma at a word's end
        "\xCF\x82\xCF\x83.md",                  // final and medial small sigma
        "\xE1\xBA\x9E.md",                      // capital sharp s
        "\xEF\xAC\x81"
        "le.md",                                                // ligature fi
        "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82.md",  // Cyrillic
        "\xE2\x84\xAA"
        "elvin.md",                     // Kelvin sign
        "\xE2\x84\xA6.md",              // Ohm sign
        "\xC7\x85.md",                  // title-case Dž
        "\xF0\x90\x90\x80.md",          // Deseret capital long I
        "\xE6\x97\xA5\xE6\x9C\xAC.md",  // no case
    };
    for (const auto& p : paths) {
        auto db_key = pool()
                          .query_one(
                              "select lower(normalize($1::text, NFC) collate \"pg_c_utf8\") "
                              "as k",
                              {p})
                          .text("k");
        EXPECT_EQ(path_key(p), db_key) << p;
    }
    // The generated column agrees with the by-key reader for each of them.
    auto s = add_space("s");
    for (const auto& p : paths) {
        upsert_file_row(pool(), s, p, "h", std::nullopt);
        EXPECT_TRUE(get_indexed_file_by_key(pool(), s, p)) << p;
    }
}

TEST_F(FileRows, AFreshClusterIsUtf8WithoutALocale) {
    test::ScopedEnv env{{"LANG", std::nullopt},
                        {"LC_ALL", std::nullopt},
                        {"LC_CTYPE", std::nullopt},
                        {"LC_COLLATE", std::nullopt}};
    test::TempDir dir("halvo-vault-cluster");
    db::PgServer server(test::server_settings_in(dir.path()));
    server.setup();
    server.start();
    auto c = db::Connection::open(server.url("postgres"),
                                  std::chrono::steady_clock::now() + std::chrono::seconds(30));
    EXPECT_EQ(c->query_one("show server_encoding").text("server_encoding"), "UTF8");
    EXPECT_EQ(c->query_one("select lower(normalize('\xC3\x89' || 'COLE\xCC\x81', NFC) collate "
                           "\"pg_c_utf8\") as k")
                  .text("k"),
              "\xC3\xA9"
              "col\xC3\xA9");
    server.stop();
}

}  // namespace
}  // namespace halvo::vault
