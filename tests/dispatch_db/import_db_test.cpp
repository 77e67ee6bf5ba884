// `project_import_external_file` through the dispatcher, against the real server and real files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>

#include <nlohmann/json.hpp>

#include "core/hash.hpp"
#include "sources/commands.hpp"
#include "thread_rows.hpp"

using namespace halvo;
using dispatch::testing::call;
using dispatch::testing::err;
namespace fs = std::filesystem;

namespace {

constexpr const char* kCannotAdd = "That file can't be added.";

class ImportFile : public test::ThreadFixture {
  protected:
    void SetUp() override {
        ThreadFixture::SetUp();
        auto workspace = add_workspace("org_1", root.path().string());
        fs::create_directories(root.path() / "store");
        space = server.pool()
                    .query_one(
                        "insert into projects (workspace_id, name, slug) values ($1, 'store', "
                        "'store') returning id",
                        {workspace})
                    .uuid("id");
        home = server.pool()
                   .query_one(
                       "insert into home_projects (workspace_id, name, project_uid) values ($1, "
                       "'Plans', 'uid-plans') returning id",
                       {workspace})
                   .uuid("id");
        // The Space is the home project's storage: a bound channel anchored to it.
        auto channel = Uuid::v4();
        server.pool().execute(
            "insert into channel_cache (id, org_id, space_project_id) values ($1, 'org_1', $2)",
            {channel, space.hyphenated()});
        server.pool().execute("update home_projects set channel_id = $2 where id = $1",
                              {home, channel});
        person_arrived("user_1", "2026-01-01 10:00:00+00");
        signed_in_as("user_1");
        add_thread({.id = "t1", .owner = "user_1"});

        app = app_with_state(dispatch::testing::handler_of(&sources::register_commands));
        app.listen([this](const std::string&, const std::string& name, const std::string& body) {
            std::lock_guard lk(mu);
            events.emplace_back(name, nlohmann::json::parse(body));
        });
    }
    dispatch::testing::Answer import(const std::string& thread, const std::string& path) {
        nlohmann::json payload = {
            {"homeProjectId", home.hyphenated()}, {"threadId", thread}, {"absPath", path}};
        return call(app, "project_import_external_file", payload.dump());
    }
    std::vector<std::pair<std::string, nlohmann::json>> take_events() {
        std::lock_guard lk(mu);
        return std::exchange(events, {});
    }
    std::int64_t stored(const std::string& thread) {
        return server.pool()
            .query_one("select count(*) as n from agent_events where thread_id = $1", {thread})
            .int64("n");
    }
    bool anything_written() {
        return fs::exists(root.path() / "store" / "plans") ||
               server.pool().query_one("select count(*) as n from files").int64("n") > 0;
    }
    // A file of `size` bytes that holds no data blocks.
    fs::path sparse_file(const std::string& name, std::uintmax_t size) {
        auto p = outside.path() / name;
        test::write_text(p, "");
        fs::resize_file(p, size);
        return p;
    }
    // Sets the file's access time well before its change time, so that a read moves it (where
    // the file system keeps access times at all).
    static void age_access_time(const fs::path& p) {
        struct timespec times[2] = {{946684800, 0}, {0, UTIME_OMIT}};
        ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
    }
    static bool untouched(const fs::path& p) {
        struct stat st {};
        return ::stat(p.c_str(), &st) == 0 && st.st_atim.tv_sec == 946684800;
    }

    test::TempDir root{"halvo-import-root"};
    test::TempDir outside{"halvo-import-outside"};
    Uuid space, home;
    shell::AppHandle app;
    std::mutex mu;
    std::vector<std::pair<std::string, nlohmann::json>> events;
};

}  // namespace

TEST_F(ImportFile, TheFileLandsInTheProjectsUploadsAndTheThreadHearsOfBothEnds) {
    auto source = outside.path() / "notes.txt";
    test::write_text(source, "hello");
    auto answer = import("t1", source.string());
    ASSERT_TRUE(answer.ok) << answer.body;
    const auto rel = "plans/uploads/notes-" + hash::sha256_hex("hello").substr(0, 6) + ".txt";
    EXPECT_EQ(answer.body,
              R"({"projectId":")" + space.hyphenated() + R"(","relPath":")" + rel + R"("})");
    const auto written = root.path() / "store" / rel;
    EXPECT_EQ(test::read_text(written), "hello");

    auto sent = take_events();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].first, "file-changed");
    EXPECT_EQ(sent[0].second,
              nlohmann::json({{"project_id", space.hyphenated()}, {"rel_path", rel}}));
    const std::pair<const char*, std::string> ends[] = {{"imported", source.string()},
                                                        {"created", written.string()}};
    for (int i = 0; i < 2; ++i) {
        const auto& [name, env] = sent[i + 1];
        EXPECT_EQ(name, "agent://event");
        EXPECT_EQ(env["threadId"], "t1");
        EXPECT_TRUE(env["eventId"].is_number_integer()) << env.dump();
        EXPECT_EQ(env["event"], nlohmann::json({{"kind", "assetTouched"},
                                                {"turnId", nullptr},
                                                {"asset",
                                                 {{"kind", "file"},
                                                  {"action", ends[i].first},
                                                  {"target", ends[i].second},
                                                  {"source", "mcp"}}}}));
    }
    EXPECT_EQ(stored("t1"), 2);

    // The same file again: the same place, no second copy, and two more events.
    EXPECT_EQ(import("t1", source.string()), answer);
    EXPECT_EQ(std::distance(fs::directory_iterator(written.parent_path()), {}), 1);
    EXPECT_EQ(stored("t1"), 4);
}

TEST_F(ImportFile, WhatIsNotAPlainFileByAnAbsolutePathIsRefusedBeforeAnythingHappens) {
    auto file = outside.path() / "real.txt";
    test::write_text(file, "data");
    fs::create_directories(outside.path() / "folder");
    fs::create_symlink(file, outside.path() / "link.txt");
    ASSERT_EQ(::mkfifo((outside.path() / "pipe").c_str(), 0600), 0);
    const std::string refused[] = {
        (outside.path() / "folder").string(),
        (outside.path() / "link.txt").string(),
        (outside.path() / "missing.txt").string(),
        (outside.path() / "pipe").string(),
        "real.txt",
        "./real.txt",
        "",
        file.string() + "/",
        file.string() + "/.",
        "/",
        file.string() + std::string(1, '\0') + "other.txt",
    };
    for (const auto& path : refused) {
        EXPECT_EQ(import("t1", path), err(kCannotAdd)) << path;
    }
    EXPECT_FALSE(anything_written());
    EXPECT_TRUE(take_events().empty());
    EXPECT_EQ(stored("t1"), 0);
}

TEST_F(ImportFile, TheCommandsOwnLimitComesBeforeTheReadAndTheStoresAfterIt) {
    auto at_limit = sparse_file("at-limit.bin", 104857600);
    EXPECT_EQ(import("t1", at_limit.string()),
              err("file too large (104857600 bytes; max 26214400)"));

    auto over = sparse_file("over.bin", 104857601);
    age_access_time(over);
    EXPECT_EQ(import("t1", over.string()), err("That file is too large to add here (100 MB max)."));
    EXPECT_TRUE(untouched(over));

    auto thirty = sparse_file("thirty.bin", 30u << 20);
    EXPECT_EQ(import("t1", thirty.string()), err("file too large (31457280 bytes; max 26214400)"));
    auto empty = sparse_file("empty.txt", 0);
    EXPECT_EQ(import("t1", empty.string()), err("empty file"));
    EXPECT_TRUE(take_events().empty());
    EXPECT_EQ(stored("t1"), 0);
}

TEST_F(ImportFile, AConversationThePersonMayNotSeeStopsTheImportUnread) {
    add_thread({.id = "theirs", .owner = "user_2"});
    auto file = outside.path() / "secret.txt";
    test::write_text(file, "data");
    age_access_time(file);
    for (const char* thread : {"theirs", "01JNOSUCHTHREAD000000000000"}) {
        EXPECT_EQ(import(thread, file.string()), err("This conversation isn't available."));
        // The guard comes first: a path that would be refused does not change the answer.
        EXPECT_EQ(import(thread, "relative.txt"), err("This conversation isn't available."));
    }
    EXPECT_TRUE(untouched(file));
    EXPECT_FALSE(anything_written());
    EXPECT_TRUE(take_events().empty());
}

TEST_F(ImportFile, AChannelThreadHearsOfTheImportButKeepsNoHistoryOfIt) {
    add_thread({.id = "in-channel", .owner = "user_1", .channel_id = add_channel()});
    auto file = outside.path() / "shared.txt";
    test::write_text(file, "shared");
    auto answer = import("in-channel", file.string());
    ASSERT_TRUE(answer.ok) << answer.body;
    auto sent = take_events();
    ASSERT_EQ(sent.size(), 3u);
    for (int i = 1; i < 3; ++i) {
        EXPECT_EQ(sent[i].first, "agent://event");
        EXPECT_EQ(sent[i].second["threadId"], "in-channel");
        EXPECT_TRUE(sent[i].second["eventId"].is_null());
    }
    EXPECT_EQ(stored("in-channel"), 0);
}
