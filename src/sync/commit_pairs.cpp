// Commit id pairs.
#include "sync/commit_pairs.hpp"

namespace halvo::sync {
namespace {

std::string hex(const git_oid& id) {
    char buf[41] = {};
    git_oid_tostr(buf, sizeof buf, &id);
    return buf;
}

}  // namespace

std::pair<std::string, std::string> commit_pair_hex(const std::pair<git_oid, git_oid>& pair) {
    return {hex(pair.first), hex(pair.second)};
}

CommitRemapLists commit_remap_lists(const std::vector<std::pair<git_oid, git_oid>>& pairs) {
    CommitRemapLists out;
    for (auto& p : pairs) {
        auto [from, to] = commit_pair_hex(p);
        out.from.push_back(std::move(from));
        out.to.push_back(std::move(to));
    }
    return out;
}

}  // namespace halvo::sync
