// A workspace with a managed Space whose repository is real, a local person, and the document
// commands behind a headless application; helpers to read files, rows and the repository.
#pragma once

#include <array>
#include <cstdio>
#include <mutex>
#include <nlohmann/json.hpp>

#include "db/app_state.hpp"
#include "dispatch/context_helpers.hpp"
#include "dispatch/invoke_helpers.hpp"
#include "git/git.hpp"
#include "wiki/commands.hpp"
#include "wiki_db_fixture.hpp"

namespace halvo::test {

class DocStoreFixture : public WikiDbFixture {
  protected:
    void SetUp() override {
        WikiDbFixture::SetUp();
        add_user();
        space = add_space("wiki");
        git::init_on_main(root / "wiki");
        auto state = std::make_shared<db::AppState>(db::AppState{pool()});
        app = dispatch::testing::make_app(dispatch::testing::handler_of(&wiki::register_commands),
                                          {}, dispatch::testing::context_with(state));
        app.listen(
            [this](const std::string&, const std::string& event, const std::string& payload) {
                std::lock_guard lk(events_mu);
                events.push_back(event + " " + payload);
            });
    }

    // A command's answer; ok answers parsed as JSON.
    dispatch::testing::Answer cmd(const std::string& name, const nlohmann::json& args) {
        return dispatch::testing::call(app, name, args.dump());
    }
    nlohmann::json ok_json(const std::string& name, nlohmann::json args) {
        args["projectId"] = space.hyphenated();
        auto a = cmd(name, args);
        EXPECT_TRUE(a.ok) << name << ": " << a.body;
        return a.ok ? nlohmann::json::parse(a.body) : nlohmann::json();
    }
    std::string err_text(const std::string& name, nlohmann::json args) {
        args["projectId"] = space.hyphenated();
        auto a = cmd(name, args);
        EXPECT_FALSE(a.ok) << name << " answered " << a.body;
        return a.body;
    }

    std::filesystem::path file(const std::string& rel) const { return root.path() / "wiki" / rel; }
    std::string git(const std::string& args) {
        std::string out;
        FILE* p = ::popen(
            ("git -C '" + (root.path() / "wiki").string() + "' " + args + " 2>&1").c_str(), "r");
        std::array<char, 4096> buf{};
        std::size_t n = 0;
        while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
        ::pclose(p);
        return out;
    }
    bool has_row(const std::string& rel) {
        return pool()
                   .query_one(
                       "select count(*) as n from files where project_id = $1 and rel_path = $2",
                       {space, rel})
                   .int64("n") == 1;
    }
    std::vector<std::string> take_events() {
        std::lock_guard lk(events_mu);
        return std::exchange(events, {});
    }

    Uuid space;
    shell::AppHandle app;
    std::mutex events_mu;
    std::vector<std::string> events;
};

}  // namespace halvo::test
