// A migrated local index with a workspace, Spaces made on demand with their folders, and helpers
// that write a file and index it.
#pragma once

#include <filesystem>
#include <string>

#include "core/hash.hpp"
#include "support/local_index_fixture.hpp"
#include "support/test_support.hpp"
#include "vault/index_file.hpp"
#include "vault/link_targets.hpp"

namespace halvo::test {

class VaultDbFixture : public LocalIndexFixture {
  protected:
    void SetUp() override {
        LocalIndexFixture::SetUp();
        vault::clear_link_target_cache();
        workspace = pool()
                        .query_one(
                            "insert into workspaces (name, root_path) values ('W', $1) "
                            "returning id",
                            {root.path().string()})
                        .uuid("id");
    }
    void TearDown() override {
        vault::clear_link_target_cache();
        LocalIndexFixture::TearDown();
    }
    Uuid add_space(const std::string& slug) {
        std::filesystem::create_directories(root / slug);
        return pool()
            .query_one(
                "insert into projects (workspace_id, name, slug) values ($1, $2, $2) returning id",
                {workspace, slug})
            .uuid("id");
    }
    std::filesystem::path folder(const std::string& slug) { return root / slug; }
    // Writes the file under the Space folder and indexes it.
    vault::IndexedFile put(const Uuid& space, const std::string& slug, const std::string& rel,
                           const std::string& content, const std::string& commit = "c1") {
        auto p = folder(slug) / rel;
        std::filesystem::create_directories(p.parent_path());
        write_text(p, content);
        return vault::index_file(pool(), space, folder(slug), rel, content, commit);
    }
    std::int64_t count(const std::string& sql, const db::Params& params = {}) {
        return pool().query_one(sql, params).int64("n");
    }

    TempDir root{"halvo-vault"};
    Uuid workspace;
};

}  // namespace halvo::test
