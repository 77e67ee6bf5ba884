// Seeds a small generated vault index for the graph tests: a workspace, Spaces, file and page rows
// with their body vectors, links, collections, sub-page and conflict rows.
#pragma once

#include <string>
#include <vector>

#include "db/pool.hpp"

namespace halvo::graph::testing {

inline constexpr const char* kWs = "aaaaaaaa-0000-4000-8000-000000000001";
inline constexpr const char* kA = "aaaaaaaa-0000-4000-8000-0000000000a1";
inline constexpr const char* kB = "aaaaaaaa-0000-4000-8000-0000000000b2";
inline constexpr const char* kLost = "aaaaaaaa-0000-4000-8000-0000000000c3";

struct Seed {
    const db::Pool& pool;

    void workspace(const std::string& root) {
        pool.execute("insert into workspaces (id, name, root_path) values ($1, 'W', $2)",
                     {std::string(kWs), root});
    }
    void space(const char* id, const std::string& name, bool lost = false) {
        pool.execute(
            "insert into projects (id, workspace_id, name, slug) values ($1::uuid, $2::uuid, $3, "
            "$3)",
            {std::string(id), std::string(kWs), name});
        if (lost)
            pool.execute(
                "update projects set access_lost_at = now(), access_lost_reason = "
                "'workspace-boundary' where id = $1::uuid",
                {std::string(id)});
    }
    // A file and its page; returns nothing, the doc id is the caller's.
    void page(const char* space, const std::string& doc, const std::string& path,
              const std::string& body = "", const std::string& title = "",
              const std::string& collection = "") {
        auto f = pool.query_one(
            "insert into files (project_id, rel_path, content_hash) values "
            "($1::uuid, $2, 'h') returning id::text as id",
            {std::string(space), path});
        pool.execute(
            "insert into pages (file_id, project_id, doc_id, rel_path, title, collection_id, "
            "body_tsv) values ($1::uuid, $2::uuid, $3, $4, nullif($5, ''), nullif($6, '')::uuid, "
            "case when $7 = '' then null else to_tsvector('simple', $7) end)",
            {f.text("id"), std::string(space), doc, path, title, collection, body});
    }
    std::string collection(const char* space, const std::string& path, const std::string& name) {
        return pool
            .query_one(
                "insert into collections (project_id, rel_path, name, schema) values "
                "($1::uuid, $2, $3, '{}') returning id::text as id",
                {std::string(space), path, name})
            .text("id");
    }
    void link(const char* space, const std::string& src, const std::string& dst,
              const std::string& context, const std::string& prop = "",
              const std::string& dst_space = "") {
        pool.execute(
            "insert into links (project_id, src_doc_id, raw_target, dst_doc_id, context, prop_key, "
            "dst_project_id) values ($1::uuid, $2, $3, $3, $4, nullif($5, ''), "
            "nullif($6, '')::uuid)",
            {std::string(space), src, dst, context, prop, dst_space});
    }
};

}  // namespace halvo::graph::testing
