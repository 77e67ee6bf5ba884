// One real PostgreSQL server per test program with a template database migrated to this build;
// each test gets a fresh database copied from the template and an interactive pool on it.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>

#include "db/db_test_support.hpp"
#include "db/pool.hpp"
#include "db/server.hpp"
#include "migrations/migration_set.hpp"

namespace halvo::test {

class LocalIndexFixture : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir("halvo-local-index");
        server_ = new db::PgServer(server_settings_in(dir_->path()));
        server_->setup();
        server_->start();
        server_->create_database("template_index");
        auto c = db::Connection::open(server_->url("template_index"),
                                      std::chrono::steady_clock::now() + std::chrono::seconds(30));
        for (const auto& m : migrations::embedded_migrations().migrations) c->run_script(m.sql);
    }
    static void TearDownTestSuite() {
        server_->stop();
        delete server_;
        delete dir_;
    }
    void SetUp() override {
        static std::atomic<int> n{0};
        name_ = "t" + std::to_string(++n);
        auto c = db::Connection::open(server_->url("postgres"),
                                      std::chrono::steady_clock::now() + std::chrono::seconds(30));
        c->execute("create database " + db::quote_identifier(name_) + " template template_index");
        pool_ = db::open_interactive_pool(server_->url(name_));
    }
    void TearDown() override {
        if (pool_) pool_->close();
    }

    static db::PgServer& server() { return *server_; }

    db::Pool& pool() { return *pool_; }

    std::optional<db::Pool> pool_;
    std::string name_;
    static TempDir* dir_;
    static db::PgServer* server_;
};

inline TempDir* LocalIndexFixture::dir_ = nullptr;
inline db::PgServer* LocalIndexFixture::server_ = nullptr;

}  // namespace halvo::test
