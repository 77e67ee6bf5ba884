// The Space directory read from a migrated local index: Space folders, kinds, remotes, the file
// index by key and lost access; and both schemes and the preview_token command on top of it.
#include <gtest/gtest.h>

#include "context/app_context.hpp"
#include "schemes/db_space_directory.hpp"
#include "schemes/file_scheme.hpp"
#include "schemes/preview.hpp"
#include "shell/backend.hpp"
#include "support/local_index_fixture.hpp"

using namespace halvo;

namespace {

class DbDirectory : public test::LocalIndexFixture {
  protected:
    void SetUp() override {
        LocalIndexFixture::SetUp();
        vault_root = vault.path() / "ws";
        std::filesystem::create_directories(vault_root / "notes");
        test::write_text(vault_root / "notes/Café.png", "PNG");
        ws =
            pool()
                .query_one("insert into workspaces (name, root_path) values ('w', $1) returning id",
                           {vault_root.string()})
                .uuid("id");
        managed =
            pool()
                .query_one(
                    "insert into projects (workspace_id, name, slug) values ($1, 'Notes', 'notes') "
                    "returning id",
                    {ws})
                .uuid("id");
        referenced =
            pool()
                .query_one(
                    "insert into projects (workspace_id, name, slug, mode, root_path, remote_kind, "
                    "space_kind) values ($1, 'Ref', 'ref', 'referenced', '/srv/ref', 'github', "
                    "'personal') returning id",
                    {ws})
                .uuid("id");
        evil = pool()
                   .query_one(
                       "insert into projects (workspace_id, name, slug) values ($1, 'E', '../etc') "
                       "returning id",
                       {ws})
                   .uuid("id");
    }
    test::TempDir vault{"halvo-db-dir"};
    std::filesystem::path vault_root;
    Uuid ws, managed, referenced, evil;
};

TEST_F(DbDirectory, ReadsProjectsAndTheFileIndex) {
    schemes::DbSpaceDirectory dir(pool());
    EXPECT_EQ(dir.project_root(managed), (vault_root / "notes").string());
    EXPECT_EQ(dir.project_root(referenced), "/srv/ref");
    EXPECT_THROW(dir.project_root(evil), Error);
    EXPECT_THROW(dir.project_root(Uuid::v4()), Error);
    EXPECT_EQ(dir.project_space_kind(managed), "");
    EXPECT_EQ(dir.project_space_kind(referenced), "personal");
    EXPECT_TRUE(dir.space_remote_kind(managed));
    EXPECT_FALSE(dir.space_remote_kind(referenced));

    pool().execute(
        "insert into files (project_id, rel_path, content_hash, local_only) values ($1, $2, 'h', "
        "true)",
        {managed, std::string("Docs/Cafe\xCC\x81.PNG")});  // decomposed é, other case
    EXPECT_EQ(dir.indexed_file_local_only(managed, "docs/caf\xC3\xA9.png"), true);
    EXPECT_EQ(dir.indexed_file_local_only(managed, "docs/other.png"), std::nullopt);
    EXPECT_EQ(dir.indexed_file_local_only(referenced, "docs/caf\xC3\xA9.png"), std::nullopt);

    EXPECT_FALSE(dir.access_lost(managed));
    pool().execute(
        "update projects set access_lost_at = now(), access_lost_reason = 'no-access' where id = "
        "$1",
        {managed});
    EXPECT_TRUE(dir.access_lost(managed));
}

TEST_F(DbDirectory, SchemesServeFromTheIndex) {
    auto dir = std::make_shared<schemes::DbSpaceDirectory>(pool());
    shell::Builder b;
    b.register_scheme(schemes::kFileScheme, schemes::file_scheme_handler)
        .register_scheme(schemes::kPreviewScheme, schemes::preview_scheme_handler);
    auto ctx = std::make_shared<context::AppContext>();
    b.context(ctx);
    auto app = b.build(shell::make_headless_backend());
    ctx->scheme_services.set(
        std::make_shared<schemes::SchemeServices>(schemes::SchemeServices{dir, nullptr}));
    auto tokens = std::make_shared<schemes::PreviewTokens>();
    ctx->preview_tokens.set(tokens);
    auto fetch = [&](const std::string& url) {
        shell::SchemeResponse got;
        app.fetch({.url = url}, [&](shell::SchemeResponse r) { got = std::move(r); });
        return got;
    };
    auto url = "halvo-file://localhost/" + managed.str() + "/Caf%C3%A9.png";
    EXPECT_EQ(fetch(url).body, "PNG");
    pool().execute(
        "insert into files (project_id, rel_path, content_hash, local_only) values ($1, $2, 'h', "
        "true)",
        {managed, std::string("Caf\xC3\xA9.png")});
    EXPECT_EQ(fetch(url).status, 403);

    auto token = schemes::preview_token(*dir, *tokens, managed, std::string("notes/index.html"));
    EXPECT_EQ(fetch("halvo-preview://" + token + "/Caf%C3%A9.png").status, 403);
    pool().execute(
        "update projects set access_lost_at = now(), access_lost_reason = 'no-access' where id = "
        "$1",
        {managed});
    EXPECT_THROW(schemes::preview_token(*dir, *tokens, managed, std::nullopt), Error);
}

}  // namespace
