// A workspace with two Spaces (each a real repository with one commit), the local person, and a
// headless application routing the wiki's commands to the real server.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "db/app_state.hpp"
#include "dispatch/context_helpers.hpp"
#include "dispatch/invoke_helpers.hpp"
#include "identity/identity.hpp"
#include "platform/fs.hpp"
#include "support/space_repos_fixture.hpp"
#include "wiki/commands.hpp"

namespace halvo::wiki::testing {
namespace fs = std::filesystem;
using dispatch::testing::Answer;
using nlohmann::json;

inline std::string run(const std::string& cmd) {
    return test::run_command(cmd);
}

class FoldersFixture : public test::SpaceReposFixture {
  protected:
    void SetUp() override {
        SpaceReposFixture::SetUp();
        env.set("XDG_DATA_HOME", (root / ".data").string());
        who = identity::get_or_create_identity(pool(), "Ann", "ann@example.com");
        space = add_space("s");
        other = add_space("o");
        auto state = std::make_shared<db::AppState>(db::AppState{pool()});
        app = dispatch::testing::make_app(dispatch::testing::handler_of(&wiki::register_commands),
                                          {}, dispatch::testing::context_with(state));
    }
    std::string read(const spaces::Project& p, const std::string& rel) {
        auto t = platform::read_file(folder(p) / rel);
        return t ? *t : "<missing>";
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

    test::ScopedEnv env;
    spaces::Project space, other;
    identity::LocalUser who;
    shell::AppHandle app;
};

}  // namespace halvo::wiki::testing
