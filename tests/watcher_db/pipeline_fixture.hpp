// A migrated local index per test, a workspace folder with managed Spaces whose repositories are
// real, the git command-line tool to check them, and helpers to write files and read rows.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>

#include "git/git.hpp"
#include "support/local_index_fixture.hpp"
#include "support/test_support.hpp"
#include "watcher/indexing.hpp"

namespace halvo::test {

// Runs a command and gives its standard output; fails the test on a non-zero exit.
inline std::string run(const std::string& cmd) {
    std::string out;
    FILE* p = ::popen((cmd + " 2>&1").c_str(), "r");
    if (!p) return out;
    std::array<char, 4096> buf{};
    std::size_t n = 0;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    int rc = ::pclose(p);
    EXPECT_EQ(rc, 0) << cmd << "\n" << out;
    return out;
}

inline std::string quoted(const std::filesystem::path& p) {
    return "'" + p.string() + "'";
}

class PipelineFixture : public LocalIndexFixture {
  protected:
    void SetUp() override {
        LocalIndexFixture::SetUp();
        std::filesystem::create_directories(root());
        workspace.id = pool()
                           .query_one(
                               "insert into workspaces (name, root_path) values ('W', $1) "
                               "returning id",
                               {root().string()})
                           .uuid("id");
        workspace.name = "W";
        workspace.root_path = root().string();
        author.id = Uuid::v4();
        author.name = "Ada";
        author.email = "ada@example.com";
    }

    std::filesystem::path root() const { return dir.path() / "ws"; }

    // A managed Space with a fresh repository (none: no repository).
    watcher::SpaceRow add_space(const std::string& slug, const std::string& kind = "team",
                                bool with_repo = true) {
        auto row = pool().query_one(
            "insert into projects (workspace_id, name, slug, mode, space_kind) values ($1, $2, "
            "$2, 'managed', $3) returning id, workspace_id, name, slug, mode, root_path, "
            "space_kind",
            {workspace.id, slug, kind});
        auto space = spaces::project_from_row(row);
        std::filesystem::create_directories(root() / slug);
        if (with_repo) git::init_on_main(root() / slug);
        return space;
    }

    void write(const std::string& ws_rel, const std::string& content) {
        auto p = root() / ws_rel;
        std::filesystem::create_directories(p.parent_path());
        write_text(p, content);
    }

    std::string git(const std::string& slug, const std::string& args) {
        return run("git -C " + quoted(root() / slug) + " " + args);
    }
    // The subjects of the Space's commits, newest first.
    std::vector<std::string> log(const std::string& slug) {
        auto out = git(slug, "log --format=%s");
        std::vector<std::string> lines;
        std::size_t at = 0;
        while (at < out.size()) {
            auto nl = out.find('\n', at);
            lines.push_back(out.substr(at, nl - at));
            at = nl == std::string::npos ? out.size() : nl + 1;
        }
        return lines;
    }
    std::vector<std::string> tracked(const std::string& slug) {
        auto out = git(slug, "-c core.quotepath=off ls-tree -r --name-only HEAD");
        std::vector<std::string> lines;
        std::size_t at = 0;
        while (at < out.size()) {
            auto nl = out.find('\n', at);
            lines.push_back(out.substr(at, nl - at));
            at = nl == std::string::npos ? out.size() : nl + 1;
        }
        return lines;
    }
    std::string head(const std::string& slug) {
        auto out = git(slug, "rev-parse HEAD");
        return out.substr(0, 40);
    }
    // rel_path -> (content_hash, last_commit or "", local_only)
    std::map<std::string, std::tuple<std::string, std::string, bool>> rows(const Uuid& space) {
        std::map<std::string, std::tuple<std::string, std::string, bool>> out;
        for (auto r :
             pool().query("select rel_path, content_hash, last_commit, local_only from files where "
                          "project_id = $1",
                          {space}))
            out[r.text("rel_path")] = {r.text("content_hash"),
                                       r.opt_text("last_commit").value_or(""),
                                       r.boolean("local_only")};
        return out;
    }

    watcher::IndexContext ctx() { return {pool(), sync, &held}; }

    std::vector<watcher::IndexOutcome> index(const std::vector<std::string>& paths,
                                             bool compare_with_head = false) {
        return watcher::index_changed_paths(ctx(), workspace, paths, author, compare_with_head);
    }

    TempDir dir{"halvo-pipeline"};
    spaces::Workspace workspace;
    watcher::Author author;
    std::shared_ptr<watcher::RecordingSyncTrigger> sync =
        std::make_shared<watcher::RecordingSyncTrigger>();
    watcher::HeldPaths held;
};

}  // namespace halvo::test
