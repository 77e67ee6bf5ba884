// The tree gates: portable names, the Python environment subtree test, the link probe of a Space
// folder and the key-insensitive tree lookup.
#include "reindex/tree_gates.hpp"

#include <sys/stat.h>

#include "core/text.hpp"
#include "vault/space_path.hpp"
#include "watcher/names.hpp"

namespace halvo::reindex {

bool is_portable_name(std::string_view name) {
    return !watcher::invalid_name_char_at(name);
}

bool is_python_env_tree(git_repository* repo, const git_tree_entry* entry) {
    if (git_tree_entry_type(entry) != GIT_OBJECT_TREE) return false;
    git::Tree tree;
    if (git_tree_lookup(tree.out(), repo, git_tree_entry_id(entry)) != 0) return false;
    for (const char* marker : {"pyvenv.cfg", "conda-meta/history"}) {
        git::TreeEntry found;
        if (git_tree_entry_bypath(found.out(), tree.get(), marker) == 0 &&
            git_tree_entry_type(found.get()) == GIT_OBJECT_BLOB)
            return true;
    }
    return false;
}

std::optional<std::string> SymlinkProbe::linked_prefix_of(std::string_view path) {
    std::string prefix;
    for (const auto& part : text::split(path, '/')) {
        if (part.empty()) continue;
        if (!prefix.empty()) prefix += '/';
        prefix += part;
        if (linked_.count(prefix)) return prefix;
        if (plain_.count(prefix)) continue;
        struct stat st {};
        if (::lstat((folder_ / prefix).c_str(), &st) != 0) return std::nullopt;
        if (S_ISLNK(st.st_mode)) {
            linked_.insert(prefix);
            return prefix;
        }
        plain_.insert(prefix);
    }
    return std::nullopt;
}

git::TreeEntry tree_entry_by_key(git_repository* repo, const git_tree* tree,
                                 std::string_view path) {
    const auto parts = text::split(path, '/');
    git::Tree owned;
    const git_tree* current = tree;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const auto key = vault::path_key(parts[i]);
        const git_tree_entry* hit = nullptr;
        for (std::size_t e = 0, n = git_tree_entrycount(current); e < n; ++e) {
            const auto* entry = git_tree_entry_byindex(current, e);
            std::string_view name = git_tree_entry_name(entry);
            if (text::is_valid_utf8(name) && vault::path_key(name) == key) {
                hit = entry;
                break;
            }
        }
        if (!hit) return {};
        if (i + 1 == parts.size()) {
            git::TreeEntry copy;
            if (git_tree_entry_dup(copy.out(), hit) != 0) return {};
            return copy;
        }
        git::Tree next;
        if (git_tree_lookup(next.out(), repo, git_tree_entry_id(hit)) != 0) return {};
        owned = std::move(next);
        current = owned.get();
    }
    return {};
}

bool PathTakenInPlan::operator()(std::string_view path) const {
    if (tree_ && tree_entry_by_key(repo_, tree_, path)) return true;
    if (index_) {
        const std::string exact(path);
        if (git_index_get_bypath(index_, exact.c_str(), 0) != nullptr) return true;
    }
    if (planned_)
        for (const auto& p : *planned_)
            if (p == path) return true;
    return false;
}

}  // namespace halvo::reindex
