// The fixture of the path-move tests: a workspace of two Spaces with real repositories on the real
// server, documents written, committed and indexed, and the checks every case ends with.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

#include "git/git.hpp"
#include "path_moves/moves.hpp"
#include "platform/fs.hpp"
#include "support/local_index_fixture.hpp"
#include "support/test_support.hpp"
#include "vault/index_file.hpp"
#include "vault/link_targets.hpp"

namespace halvo::path_moves::moves_test {
namespace fs = std::filesystem;

inline std::string run(const std::string& cmd) {
    std::string out;
    FILE* p = ::popen(cmd.c_str(), "r");
    char buf[512];
    while (p && std::fgets(buf, sizeof buf, p)) out += buf;
    if (p) ::pclose(p);
    return out;
}

class PathMoves : public test::LocalIndexFixture {
  protected:
    void SetUp() override {
        LocalIndexFixture::SetUp();
        vault::clear_link_target_cache();
        workspace.id = pool()
                           .query_one(
                               "insert into workspaces (name, root_path) values ('W', $1) "
                               "returning id",
                               {root.path().string()})
                           .uuid("id");
        workspace.root_path = root.path().string();
        space = add_space("s");
        other = add_space("o");
    }
    void TearDown() override {
        vault::clear_link_target_cache();
        LocalIndexFixture::TearDown();
    }
    spaces::Project add_space(const std::string& slug) {
        spaces::Project p;
        p.id = pool()
                   .query_one(
                       "insert into projects (workspace_id, name, slug) values ($1, $2, $2) "
                       "returning id",
                       {workspace.id, slug})
                   .uuid("id");
        p.workspace_id = workspace.id;
        p.name = p.slug = slug;
        p.mode = "managed";
        git::init_on_main(root / slug);
        test::write_text(root / slug / ".keep", "");
        commit_all(slug, "start");
        return p;
    }
    fs::path folder(const spaces::Project& p) { return root / p.slug; }
    void commit_all(const std::string& slug, const std::string& message) {
        auto repo = git::open_exact(root / slug);
        auto index = git::index_for_staging(repo);
        for (const auto& e : fs::recursive_directory_iterator(root / slug)) {
            const auto rel = fs::relative(e.path(), root / slug).generic_string();
            if (rel.rfind(".git", 0) == 0 || !e.is_regular_file()) continue;
            git::add_path(index, rel);
        }
        git::write_index(index);
        git::commit_index(repo, message, "T", "t@t");
    }
    // Writes, commits and indexes documents of a Space.
    void put(const spaces::Project& p,
             const std::vector<std::pair<std::string, std::string>>& docs) {
        for (const auto& [rel, text] : docs) {
            fs::create_directories((folder(p) / rel).parent_path());
            test::write_text(folder(p) / rel, text);
        }
        commit_all(p.slug, "docs");
        std::vector<vault::FileToIndex> files;
        for (const auto& [rel, text] : docs) files.push_back({rel, text, std::nullopt});
        vault::index_files(pool(), p.id, folder(p), files, "c0");
        vault::reresolve_broken_links(pool());
    }
    MoveContext ctx(const spaces::Project& p) {
        return MoveContext{pool(), workspace, p, who, nullptr};
    }
    std::string read(const spaces::Project& p, const std::string& rel) {
        return *platform::read_file(folder(p) / rel);
    }
    std::string log(const spaces::Project& p) {
        return run("git -C '" + folder(p).string() + "' log --format=%s%x09%an");
    }
    // Every files row names a file on disk, and the repository is sound.
    void expect_consistent(const spaces::Project& p) {
        for (const auto& row :
             pool().query("select rel_path from files where project_id = $1", {p.id}))
            EXPECT_TRUE(fs::exists(folder(p) / row.text("rel_path"))) << row.text("rel_path");
        EXPECT_EQ(
            std::system(
                ("git -C '" + folder(p).string() + "' fsck --no-progress >/dev/null").c_str()),
            0);
    }

    test::TempDir root{"halvo-moves"};
    spaces::Workspace workspace;
    spaces::Project space, other;
    identity::LocalUser who{Uuid::v4(), std::nullopt, "Ann", "ann@example.com"};
};

}  // namespace halvo::path_moves::moves_test
