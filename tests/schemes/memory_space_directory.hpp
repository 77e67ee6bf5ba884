// An in-memory Space directory for tests: project rows kept in a map, with switches that make a
// lookup fail the way a database error would.
#pragma once

#include <map>
#include <mutex>

#include "core/error.hpp"
#include "core/text.hpp"
#include "schemes/services.hpp"

namespace halvo::test {

class MemorySpaceDirectory : public schemes::SpaceDirectory {
  public:
    struct Project {
        std::string root;
        std::string space_kind = "project";
        bool own_cloud = false;
        bool access_lost = false;
        std::map<std::string, bool> local_only;  // by key (NFC, lower case)
        bool fail_remote = false;
        bool fail_index = false;
    };

    void add(const Uuid& id, Project p) {
        std::lock_guard lk(mu_);
        projects_[id] = std::move(p);
    }
    Project& at(const Uuid& id) {
        std::lock_guard lk(mu_);
        return projects_.at(id);
    }

    std::string project_root(const Uuid& id) override { return find(id).root; }
    std::string project_space_kind(const Uuid& id) override { return find(id).space_kind; }
    bool space_remote_kind(const Uuid& id) override {
        auto p = find(id);
        if (p.fail_remote) throw Error("db: connection refused");
        return p.own_cloud;
    }
    std::optional<bool> indexed_file_local_only(const Uuid& id,
                                                const std::string& rel_path) override {
        auto p = find(id);
        if (p.fail_index) throw Error("db: connection refused");
        auto it = p.local_only.find(text::to_lower(text::nfc(rel_path)));
        if (it == p.local_only.end()) return std::nullopt;
        return it->second;
    }
    bool access_lost(const Uuid& id) override { return find(id).access_lost; }

  private:
    Project find(const Uuid& id) {
        std::lock_guard lk(mu_);
        auto it = projects_.find(id);
        if (it == projects_.end()) throw Error("project not found");
        return it->second;
    }
    std::mutex mu_;
    std::map<Uuid, Project> projects_;
};

}  // namespace halvo::test
