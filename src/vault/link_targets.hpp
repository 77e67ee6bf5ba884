// Link targets and resolution: the pages of every reachable Space grouped by Space, matched through
// per-Space maps that give the same answers as the five linear rules, behind the process-wide cache
// keyed by the index fingerprint.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/ids.hpp"
#include "db/pool.hpp"
#include "vault/wikilinks.hpp"

namespace halvo::vault {

// A pool or a connection (an open transaction's included): where a statement runs.
class Executor {
  public:
    Executor(const db::Pool& pool) : pool_(&pool) {}
    Executor(db::Connection& conn) : conn_(&conn) {}
    Executor(db::Transaction& tx) : tx_(&tx) {}
    db::Result query(std::string_view sql, const db::Params& params = {}) const;
    db::Row query_one(std::string_view sql, const db::Params& params = {}) const;
    std::uint64_t execute(std::string_view sql, const db::Params& params = {}) const;

  private:
    const db::Pool* pool_ = nullptr;
    db::Connection* conn_ = nullptr;
    db::Transaction* tx_ = nullptr;
};

// The pages of one Space as link targets, with the maps that answer the five rules without a
// pass over the pages. Adding and removing a page keeps the maps in step.
class SpaceMatcher {
  public:
    void add(LinkTarget page);
    // Removes every page whose doc_id or rel_path equals the given ones.
    void remove_matching(const std::string& doc_id, const std::string& rel_path);
    // The pages in the order they were added.
    std::vector<LinkTarget> pages() const;
    std::size_t size() const { return pages_.size(); }
    // The best page the target names in this Space (the first of link_candidates_in_space).
    std::optional<std::string> best(std::string_view target) const;
    // Every page the target names, best first (equal to link_candidates_in_space).
    std::vector<std::string> candidates(std::string_view target) const;

  private:
    struct Entry {
        std::string rel_path;
        std::uint64_t seq;
        bool operator<(const Entry& o) const {
            return rel_path != o.rel_path ? rel_path < o.rel_path : seq < o.seq;
        }
    };
    using Bucket = std::set<Entry>;
    struct Keys {
        std::optional<std::string> title;
        std::vector<std::string> aliases, loose;
        std::string name, reversed_path;
    };
    static Keys keys_of(const LinkTarget& page);
    void index(const Keys& k, const Entry& e, bool insert);
    std::vector<const Bucket*> matches(std::string_view target, bool first_only) const;

    std::uint64_t next_seq_ = 0;
    std::map<std::uint64_t, LinkTarget> pages_;
    std::unordered_map<std::string, std::set<std::uint64_t>> by_doc_, by_path_;
    std::unordered_map<std::string, Bucket> title_, alias_, name_, loose_;
    std::map<std::string, Bucket> suffix_;  // reversed lower-cased path without ".md"
};

// One group per reachable Space with pages, in ascending Space id.
struct LinkTargets {
    struct Group {
        Uuid project_id;
        SpaceMatcher pages;
    };
    std::vector<Group> groups;
    Group* find(const Uuid& project_id);
    const Group* find(const Uuid& project_id) const;
};
using LinkTargetsPtr = std::shared_ptr<const LinkTargets>;

// The target of a link held in Space `own`: its own Space first, then the others in Space id
// order. Also known as `resolve_link_target`.
std::optional<std::pair<Uuid, std::string>> resolve_link(std::string_view target,
                                                         const LinkTargets& targets,
                                                         const Uuid& own);

// The fingerprint of the page index: page count, newest page update (server text), reachable
// Space count.
struct IndexStats {
    std::int64_t pages = 0;
    std::optional<std::string> newest;
    std::int64_t spaces = 0;
    bool operator==(const IndexStats&) const = default;
};
IndexStats index_stats(const Executor& db);

// The cached table, reloaded when the fingerprint moved.
LinkTargetsPtr load_link_targets(const Executor& db);

// After a page write: patches the cached table with the page (when the index changed only by
// `page_delta` pages since the cache was filled), else empties it. Holds the cache lock across
// one statement.
void patch_link_target_cache(const Executor& db, const Uuid& project_id, const LinkTarget& page,
                             std::int64_t page_delta);
// The same for several pages of one Space written together.
void patch_link_target_cache(const Executor& db, const Uuid& project_id,
                             const std::vector<LinkTarget>& pages, std::int64_t page_delta);
// A writer's own table for the pages it writes in one transaction: taken out of the cache, so that
// nobody resolves against pages not yet committed and the writer need not reload every page to
// see its own, then patched with those pages and put back after the commit.
struct TakenLinkTargets {
    IndexStats key;                      // the committed index the table was taken at
    std::shared_ptr<LinkTargets> table;  // null when the index could not be read
};
TakenLinkTargets take_link_targets(const Executor& db);
// Adds (or replaces) pages of one Space in a table, as a page write changes the index.
void add_pages_to_targets(LinkTargets& table, const Uuid& project_id,
                          const std::vector<LinkTarget>& pages);
// Puts a taken table back after its writer committed: kept when the index moved by exactly the
// writer's `page_delta` pages, else the cache is left as it is (a reader reloads it).
void return_link_targets(const Executor& db, TakenLinkTargets taken, std::int64_t page_delta);
// Empties the cache (tests, and writers that change pages in bulk).
void clear_link_target_cache();
// Whether the cache holds a table (tests).
bool link_target_cache_filled();

// Rewrites a document's `links` rows from its text; resolves with `targets` when given, else with
// the cached table. Also known as `replace_doc_links`.
void write_doc_links(const Executor& db, const Uuid& project_id, const std::string& doc_id,
                     std::string_view text, const LinkTargets* targets = nullptr);
// The same for several documents of one Space: one delete and one insert for all of them, the rows
// those of one write_doc_links per document.
struct DocText {
    std::string doc_id;
    std::string_view text;
};
void write_docs_links(const Executor& db, const Uuid& project_id, const std::vector<DocText>& docs,
                      const LinkTargets* targets = nullptr);

// A text lower-cased, its separators (blanks, "-", "_", white space) left out: the form in which
// the server picks the broken links a new page may heal (texts equal once lower-cased or loosely
// equal have equal keys, and a path ending's key ends the path's key).
std::string link_match_key(std::string_view text);

struct BrokenLink {
    Uuid project_id;
    std::string src_doc_id;
    std::string raw_target;
};
// Fills in the target of the still-broken rows of each entry that now resolves; the number of rows
// updated. Also known as `resolve_links_to_doc`.
std::uint64_t resolve_broken_links(const Executor& db, const std::vector<BrokenLink>& links);
// Re-resolves the broken links (of reachable Spaces) whose target names the given page. Also
// known as `reresolve_links_to_page`.
std::uint64_t reresolve_links_to_doc(const Executor& db, const std::string& doc_id,
                                     const std::string& rel_path,
                                     const std::vector<std::string>& aliases,
                                     const std::optional<std::string>& title);
// The same for several pages at once (one read of the broken links they may name).
std::uint64_t reresolve_links_to_pages(const Executor& db, const std::vector<LinkTarget>& pages);
// Re-resolves every broken link of the reachable Spaces.
std::uint64_t reresolve_broken_links(const Executor& db);

// Above zero while a whole Space's index is being rebuilt, or a change of many batches is being
// indexed: page writes then leave broken links to that work's own re-resolution at its end.
extern std::atomic<int> space_rebuilds_running;

// Holds `space_rebuilds_running` up from construction until `release()` or destruction, once.
// Whoever holds it re-resolves every broken link after releasing it, so that a page written by
// anybody while it was held is seen.
class HeldReresolution {
  public:
    HeldReresolution() { ++space_rebuilds_running; }
    ~HeldReresolution() { release(); }
    HeldReresolution(const HeldReresolution&) = delete;
    HeldReresolution& operator=(const HeldReresolution&) = delete;
    void release() {
        if (held_) --space_rebuilds_running;
        held_ = false;
    }

  private:
    bool held_ = true;
};

}  // namespace halvo::vault
