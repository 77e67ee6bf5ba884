// A workspace of Spaces with real repositories on the real server, for the tests of what happens to
// Space files: Spaces added, documents written, committed and indexed, and the check that a change
// left every row naming a file and the repository sound.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "git/git.hpp"
#include "platform/fs.hpp"
#include "spaces/workspaces.hpp"
#include "support/local_index_fixture.hpp"
#include "support/test_support.hpp"
#include "vault/index_file.hpp"
#include "vault/link_targets.hpp"

namespace halvo::test {

// What a shell command printed on its standard output.
inline std::string run_command(const std::string& cmd) {
    std::string out;
    FILE* p = ::popen(cmd.c_str(), "r");
    char buf[512];
    while (p && std::fgets(buf, sizeof buf, p)) out += buf;
    if (p) ::pclose(p);
    return out;
}

// Stages every regular file below `dir` (outside .git) and commits as "T"; the commit's id. A
// folder that is no repository yet becomes one.
inline std::string commit_all_files(const std::filesystem::path& dir, const std::string& message) {
    namespace fs = std::filesystem;
    auto repo = git::try_open_exact(dir) ? git::open_exact(dir) : git::init_on_main(dir);
    auto index = git::index_for_staging(repo);
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        const auto rel = fs::relative(e.path(), dir).generic_string();
        if (rel.rfind(".git", 0) == 0 || !e.is_regular_file()) continue;
        git::add_path(index, rel);
    }
    git::write_index(index);
    return git::commit_index(repo, message, "T", "t@t").id;
}

class SpaceReposFixture : public LocalIndexFixture {
  protected:
    using Docs = std::vector<std::pair<std::string, std::string>>;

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
    }
    void TearDown() override {
        vault::clear_link_target_cache();
        LocalIndexFixture::TearDown();
    }

    // A Space row named `slug` in its workspace folder; with `repository`, its folder is a
    // repository with one commit (an empty ".keep").
    spaces::Project add_space(const std::string& slug, const std::string& mode = "managed",
                              bool repository = true) {
        spaces::Project p;
        p.id = pool()
                   .query_one(
                       "insert into projects (workspace_id, name, slug, mode) values ($1, $2, $2, "
                       "$3) returning id",
                       {workspace.id, slug, mode})
                   .uuid("id");
        p.workspace_id = workspace.id;
        p.name = p.slug = slug;
        p.mode = mode;
        if (repository) {
            git::init_on_main(folder(p));
            write_text(folder(p) / ".keep", "");
            commit_all(p, "start");
        }
        return p;
    }
    std::filesystem::path folder(const spaces::Project& p) const { return root / p.slug; }

    // `commit_all_files` of the Space's folder; the commit's id.
    std::string commit_all(const spaces::Project& p, const std::string& message) {
        return commit_all_files(folder(p), message);
    }

    // Writes the documents, commits them and (with `index`) indexes them and re-resolves the
    // broken links.
    void put(const spaces::Project& p, const Docs& docs, bool index = true) {
        for (const auto& [rel, text] : docs) {
            std::filesystem::create_directories((folder(p) / rel).parent_path());
            write_text(folder(p) / rel, text);
        }
        const auto commit = commit_all(p, "docs");
        if (!index) return;
        std::vector<vault::FileToIndex> files;
        for (const auto& [rel, text] : docs) files.push_back({rel, text, std::nullopt});
        vault::index_files(pool(), p.id, folder(p), files, commit);
        vault::reresolve_broken_links(pool());
    }

    // The Space's history, one line per commit in `format` (git log's placeholders).
    std::string log(const spaces::Project& p, const std::string& format = "%s") {
        return run_command("git -C '" + folder(p).string() + "' log --format=" + format);
    }

    // Every files row names a file on disk, and the repository is sound.
    void expect_consistent(const spaces::Project& p) {
        for (const auto& row :
             pool().query("select rel_path from files where project_id = $1", {p.id}))
            EXPECT_TRUE(std::filesystem::exists(folder(p) / row.text("rel_path")))
                << row.text("rel_path");
        EXPECT_EQ(
            std::system(
                ("git -C '" + folder(p).string() + "' fsck --no-progress >/dev/null").c_str()),
            0);
    }

    TempDir root{"halvo-spaces"};
    spaces::Workspace workspace;
};

}  // namespace halvo::test
