// A workspace with two Spaces (each a real repository with one commit), the local person, and a
// headless application routing the wiki's commands to the real server.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "db/app_state.hpp"
#include "dispatch/context_helpers.hpp"
#include "dispatch/invoke_helpers.hpp"
#include "git/git.hpp"
#include "identity/identity.hpp"
#include "platform/fs.hpp"
#include "spaces/workspaces.hpp"
#include "support/local_index_fixture.hpp"
#include "support/test_support.hpp"
#include "vault/index_file.hpp"
#include "vault/link_targets.hpp"
#include "wiki/commands.hpp"

namespace halvo::wiki::testing {
namespace fs = std::filesystem;
using dispatch::testing::Answer;
using nlohmann::json;

inline std::string run(const std::string& cmd) {
    std::string out;
    FILE* p = ::popen(cmd.c_str(), "r");
    char buf[512];
    while (p && std::fgets(buf, sizeof buf, p)) out += buf;
    if (p) ::pclose(p);
    return out;
}

class FoldersFixture : public test::LocalIndexFixture {
  protected:
    void SetUp() override {
        LocalIndexFixture::SetUp();
        env.set("XDG_DATA_HOME", (root / ".data").string());
        vault::clear_link_target_cache();
        who = identity::get_or_create_identity(pool(), "Ann", "ann@example.com");
        workspace.id = pool()
                           .query_one(
                               "insert into workspaces (name, root_path) values ('W', $1) "
                               "returning id",
                               {root.path().string()})
                           .uuid("id");
        workspace.root_path = root.path().string();
        space = add_space("s");
        other = add_space("o");
        auto state = std::make_shared<db::AppState>(db::AppState{pool()});
        app = dispatch::testing::make_app(dispatch::testing::handler_of(&wiki::register_commands),
                                          {}, dispatch::testing::context_with(state));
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
        const auto d = (root / slug).string();
        run("git -C '" + d + "' add -A && git -C '" + d +
            "' -c user.name=T -c user.email=t@t commit -q --allow-empty -m '" + message + "'");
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
    std::string read(const spaces::Project& p, const std::string& rel) {
        auto t = platform::read_file(folder(p) / rel);
        return t ? *t : "<missing>";
    }
    std::string log(const spaces::Project& p) {
        return run("git -C '" + folder(p).string() + "' log --format=%s");
    }
    bool has_row(const spaces::Project& p, const std::string& rel) {
        return pool()
                   .query_one(
                       "select count(*) as n from files where project_id = $1 and "
                       "rel_path = $2",
                       {p.id, rel})
                   .int64("n") == 1;
    }
    Answer cmd(const std::string& name, const json& payload) {
        return dispatch::testing::call(app, name, payload.dump());
    }
    json with(const spaces::Project& p, json payload) {
        payload["projectId"] = p.id.hyphenated();
        return payload;
    }

    test::TempDir root{"halvo-folders"};
    test::ScopedEnv env;
    spaces::Workspace workspace;
    spaces::Project space, other;
    identity::LocalUser who;
    shell::AppHandle app;
};

}  // namespace halvo::wiki::testing
