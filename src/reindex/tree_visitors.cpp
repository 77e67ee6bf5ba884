// The tree visitors: one pre-order walk each, with the gates the table of visitors gives them
// (Python environment subtrees, files only, names that are UTF-8, ignorable paths).
#include "reindex/tree_visitors.hpp"

#include <sys/stat.h>

#include <functional>

#include "core/error.hpp"
#include "core/text.hpp"
#include "git/error.hpp"
#include "git/repository.hpp"
#include "reindex/tree_gates.hpp"
#include "vault/path_helpers.hpp"
#include "vault/space_path.hpp"
#include "watcher/hashing.hpp"
#include "watcher/path_gates.hpp"

namespace halvo::reindex {
namespace fs = std::filesystem;

namespace {

// A walk whose visitor gets the entry's folder path, the entry and its name (none when the name is
// not UTF-8); answers as libgit2's walk callback does.
using Visit = std::function<int(const std::string& root, const git_tree_entry*,
                                std::optional<std::string_view> name)>;

void walk(const git_tree* tree, const Visit& visit) {
    git_tree_walk(
        tree, GIT_TREEWALK_PRE,
        [](const char* root, const git_tree_entry* e, void* p) {
            std::string_view name = git_tree_entry_name(e);
            std::optional<std::string_view> n;
            if (text::is_valid_utf8(name)) n = name;
            return (*static_cast<const Visit*>(p))(root, e, n);
        },
        const_cast<Visit*>(&visit));
}

bool is_blob(const git_tree_entry* e) {
    return git_tree_entry_type(e) == GIT_OBJECT_BLOB;
}

bool all_portable(const std::string& path) {
    for (const auto& part : text::split(path, '/'))
        if (!is_portable_name(part)) return false;
    return true;
}

std::optional<std::string> small_blob(git_repository* repo, const git_tree_entry* e) {
    git::Blob blob;
    if (git_blob_lookup(blob.out(), repo, git_tree_entry_id(e)) != 0) return std::nullopt;
    if (git_blob_rawsize(blob.get()) > watcher::kBlobPointerMaxBytes) return std::nullopt;
    const auto* raw = static_cast<const char*>(git_blob_rawcontent(blob.get()));
    return std::string(raw, raw + git_blob_rawsize(blob.get()));
}

bool on_disk(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0;
}

}  // namespace

MissingTrackedFiles find_missing_tracked_files(const fs::path& space_folder,
                                               const std::vector<std::string>& paths,
                                               std::atomic<std::uint64_t>& examined) {
    MissingTrackedFiles out;
    auto repo =
        with_context("open the project repo", [&] { return git::open_exact(space_folder); });
    auto head = git::head_tree(repo);
    if (!head) return out;
    SymlinkProbe probe(space_folder);
    auto check = [&](const std::string& path) {
        ++examined;
        if (watcher::is_ignored_rel_path(path) || !all_portable(path) ||
            vault::is_agent_data_path(path))
            return;
        if (auto linked = probe.linked_prefix_of(path)) {
            out.linked_prefixes.insert(*linked);
            return;
        }
        if (!on_disk(space_folder / path)) out.missing.push_back(path);
    };
    for (const auto& listed : paths) {
        git::TreeEntry entry;
        if (git_tree_entry_bypath(entry.out(), head.get(), listed.c_str()) != 0) continue;
        if (git_tree_entry_type(entry.get()) == GIT_OBJECT_TREE) {
            git::Tree sub;
            git::check(git_tree_lookup(sub.out(), repo.get(), git_tree_entry_id(entry.get())));
            walk(sub.get(), [&](const std::string& root, const git_tree_entry* e, auto name) {
                if (is_python_env_tree(repo.get(), e)) return 1;
                if (!is_blob(e) || !name) return 0;
                check(listed + "/" + root + std::string(*name));
                return 0;
            });
        } else if (is_blob(entry.get())) {
            check(listed);
        }
    }
    return out;
}

std::vector<std::string> unportable_paths(const git_tree* tree) {
    std::vector<std::string> out;
    walk(tree, [&](const std::string& root, const git_tree_entry* e, auto name) {
        if (!is_blob(e)) return 0;
        const std::string path = root + std::string(name.value_or(""));
        if (!path.empty() && !all_portable(path)) out.push_back(path);
        return 0;
    });
    return out;
}

std::vector<PointerFile> pointer_files(git_repository* repo, const git_tree* tree) {
    std::vector<PointerFile> out;
    walk(tree, [&](const std::string& root, const git_tree_entry* e, auto name) {
        if (!is_blob(e)) return 0;
        if (auto bytes = small_blob(repo, e))
            if (auto p = watcher::read_blob_pointer(*bytes))
                out.push_back({root + std::string(name.value_or("")), p->sha256, p->size});
        return 0;
    });
    return out;
}

std::vector<std::pair<std::string, std::string>> folder_pointers(git_repository* repo,
                                                                 const git_tree* tree,
                                                                 const std::string& prefix) {
    std::vector<std::pair<std::string, std::string>> out;
    walk(tree, [&](const std::string& root, const git_tree_entry* e, auto name) {
        if (!is_blob(e)) return 0;
        if (auto bytes = small_blob(repo, e); bytes && watcher::read_blob_pointer(*bytes))
            out.emplace_back(prefix + "/" + root + std::string(name.value_or("")), *bytes);
        return 0;
    });
    return out;
}

std::vector<std::string> absent_files(git_repository* repo, const git_tree* tree,
                                      const git_tree* other) {
    std::vector<std::string> out;
    walk(tree, [&](const std::string& root, const git_tree_entry* e, auto name) {
        if (is_python_env_tree(repo, e)) return 1;
        if (!is_blob(e) || !name) return 0;
        const std::string path = root + std::string(*name);
        if (watcher::is_ignored_rel_path(path)) return 0;
        if (!tree_entry_by_key(repo, other, path)) out.push_back(text::nfc(path));
        return 0;
    });
    return out;
}

std::vector<std::pair<std::string, bool>> vanished_files(
    git_repository* repo, const git_tree* tree, const std::unordered_set<std::string>& keys_a,
    const std::unordered_set<std::string>& keys_b) {
    std::vector<std::pair<std::string, bool>> out;
    std::unordered_set<std::string> seen;
    walk(tree, [&](const std::string& root, const git_tree_entry* e, auto name) {
        if (is_python_env_tree(repo, e)) return 1;
        if (!is_blob(e) || !name) return 0;
        const std::string nfc = text::nfc(root + std::string(*name));
        const std::string key = vault::path_key(nfc);
        if (keys_a.count(key) || keys_b.count(key) || watcher::is_ignored_rel_path(nfc)) return 0;
        if (!seen.insert(key).second) return 0;
        out.emplace_back(nfc, false);
        return 0;
    });
    return out;
}

std::vector<std::string> missing_on_disk(git_repository* repo, const git_tree* tree,
                                         const fs::path& space_folder,
                                         const std::vector<const git_tree*>& others) {
    std::vector<std::string> out;
    walk(tree, [&](const std::string& root, const git_tree_entry* e, auto name) {
        if (out.size() >= 200) return static_cast<int>(GIT_EUSER);
        if (is_python_env_tree(repo, e)) return 1;
        if (!is_blob(e) || !name) return 0;
        const std::string path = root + std::string(*name);
        if (watcher::is_ignored_rel_path(path) || on_disk(space_folder / path)) return 0;
        for (const auto* t : others)
            if (tree_entry_by_key(repo, t, path)) {
                out.push_back(text::nfc(path));
                break;
            }
        return 0;
    });
    return out;
}

}  // namespace halvo::reindex
