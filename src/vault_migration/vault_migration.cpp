// The three steps of the vault path migration, each catching its own failure.
#include "vault_migration/vault_migration.hpp"

#include <cstdio>
#include <functional>
#include <vector>

#include "core/error.hpp"
#include "core/text.hpp"
#include "paths/paths.hpp"
#include "platform/env.hpp"
#include "platform/folders.hpp"

namespace halvo::vault_migration {

namespace fs = std::filesystem;

namespace {

void say(const std::string& line) {
    std::fprintf(stderr, "kaddis: vault migration%s\n", line.c_str());
    std::fflush(stderr);
}

// "Exists": the path's metadata can be read.
bool path_exists(const fs::path& p) {
    std::error_code ec;
    return fs::exists(p, ec) && !ec;
}

void rename_or_throw(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::rename(from, to, ec);
    if (ec) throw Error("rename " + from.string() + " to " + to.string() + ": " + ec.message());
}

void base_step(const db::Pool& pool, const Places& places) {
    if (places.base_overridden) return;
    const fs::path& old_root = places.legacy_root;
    const fs::path& new_root = places.default_root;
    std::string old_prefix = with_trailing_separator(old_root);
    std::string new_prefix = with_trailing_separator(new_root);
    auto inside =
        pool.query_one("select count(*) as n from workspaces where starts_with(root_path, $1)",
                       {old_prefix})
            .int64("n");
    if (inside > 0) {
        if (move_folder_if_free(old_root, new_root) == MoveResult::both_present) {
            say(" SKIPPED: " + new_root.string() + " already exists; staying on " +
                old_root.string() + " (will retry next boot)");
            return;
        }
    }
    // Also finishes a move an earlier start made before it could rewrite the rows.
    if (path_exists(new_root) && !path_exists(old_root)) {
        auto changed = pool.execute(
            "update workspaces set root_path = $2 || substr(root_path, length($1) + 1) where "
            "starts_with(root_path, $1)",
            {old_prefix, new_prefix});
        if (changed > 0)
            say(": " + old_root.string() + " → " + new_root.string() + " (" +
                std::to_string(changed) + " workspaces updated)");
    }
}

void personal_step(const db::Pool& pool) {
    auto rows = pool.query(
        "select p.id, p.workspace_id, w.root_path from projects p join workspaces w on w.id = "
        "p.workspace_id "
        "where p.slug = 'wiki' and p.mode = 'managed' and (p.space_kind = 'personal' or "
        "p.space_kind is null)");
    for (const db::Row& r : rows) {
        std::string workspace = r.uuid("workspace_id").hyphenated();
        try {
            if (pool.query_opt(
                    "select id from projects where workspace_id = $1 and slug = 'personal'",
                    {r.uuid("workspace_id")})) {
                say(" SKIPPED: workspace " + workspace +
                    " already has a 'personal' project; keeping 'wiki' (will retry next boot)");
                continue;
            }
            fs::path root(r.text("root_path"));
            if (move_folder_if_free(root / "wiki", root / "personal") == MoveResult::both_present) {
                say(" SKIPPED: " + (root / "personal").string() + " already exists; keeping " +
                    (root / "wiki").string() + " (will retry next boot)");
                continue;
            }
            pool.execute("update projects set slug = 'personal', name = 'Personal' where id = $1",
                         {r.uuid("id")});
            say(": wiki → personal in workspace " + workspace + " (slug+dir+name)");
        } catch (const std::exception& e) {
            say(" (personal, workspace " + workspace + ") failed: " + display_chain(e));
        }
    }
}

void sessions_step(const db::Pool& pool, const Places& places) {
    if (!places.home) return;
    fs::path projects = *places.home / ".claude" / "projects";
    std::size_t total = 0;
    if (path_exists(places.default_root) && !path_exists(places.legacy_root))
        total += relink_agent_sessions(projects, places.legacy_root, places.default_root);
    for (const db::Row& r : pool.query("select root_path from workspaces")) {
        fs::path root(r.text("root_path"));
        if (path_exists(root / "personal") && !path_exists(root / "wiki"))
            total += relink_agent_sessions(projects, root / "wiki", root / "personal");
    }
    if (total != 0) say(": " + std::to_string(total) + " agent session folders relinked");
}

void step(const char* name, const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        say(std::string(" (") + name + ") failed: " + display_chain(e));
    }
}

}  // namespace

MoveResult move_folder_if_free(const fs::path& source, const fs::path& target) {
    if (!path_exists(source)) return MoveResult::source_absent;
    if (path_exists(target)) return MoveResult::both_present;
    rename_or_throw(source, target);
    return MoveResult::moved;
}

std::string with_trailing_separator(const fs::path& folder) {
    return folder.string() + static_cast<char>(fs::path::preferred_separator);
}

std::string session_folder_key(const fs::path& folder) {
    std::string out;
    for (char32_t c : text::decode_utf8(folder.string())) {
        bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        out += keep ? static_cast<char>(c) : '-';
    }
    return out;
}

std::size_t relink_agent_sessions(const fs::path& projects, const fs::path& old_folder,
                                  const fs::path& new_folder) {
    std::error_code ec;
    if (!fs::is_directory(projects, ec)) return 0;
    std::string old_key = session_folder_key(old_folder);
    std::string new_key = session_folder_key(new_folder);
    // The listing is taken first, so entries renamed below are never met again.
    std::vector<fs::path> entries;
    fs::directory_iterator it(projects, ec);
    if (ec) throw Error("list " + projects.string() + ": " + ec.message());
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) throw Error("read an entry of " + projects.string() + ": " + ec.message());
        entries.push_back(it->path());
    }
    if (ec) throw Error("read an entry of " + projects.string() + ": " + ec.message());
    std::size_t count = 0;
    for (const auto& entry : entries) {
        std::string name = entry.filename().string();
        if (name != old_key && !text::starts_with(name, old_key + "-")) continue;
        fs::path target = projects / (new_key + name.substr(old_key.size()));
        if (!path_exists(target)) {
            rename_or_throw(entry, target);
            ++count;
            continue;
        }
        std::vector<fs::path> items;
        fs::directory_iterator items_it(entry, ec);
        if (ec) throw Error("list " + entry.string() + ": " + ec.message());
        for (; items_it != fs::directory_iterator(); items_it.increment(ec)) {
            if (ec) throw Error("read an entry of " + entry.string() + ": " + ec.message());
            items.push_back(items_it->path());
        }
        for (const auto& item : items) {
            fs::path item_target = target / item.filename();
            if (path_exists(item_target)) {
                say(": session file " + item_target.string() +
                    " already exists; keeping both copies apart");
                continue;
            }
            rename_or_throw(item, item_target);
            ++count;
        }
        std::error_code rm;
        fs::remove(entry, rm);  // fails while items were left in it
    }
    return count;
}

void run_vault_migration_in(const db::Pool& pool, const Places& places) {
    step("base", [&] { base_step(pool, places); });
    step("personal", [&] { personal_step(pool); });
    step("agent sessions", [&] { sessions_step(pool, places); });
}

void run_vault_migration(const db::Pool& pool) {
    Places places;
    places.legacy_root = paths::legacy_vault_root();
    places.default_root = paths::default_vault_root();
    places.base_overridden = platform::env_override("HALVO_DATA_HOME").has_value();
    places.home = platform::home_folder();
    run_vault_migration_in(pool, places);
}

}  // namespace halvo::vault_migration
