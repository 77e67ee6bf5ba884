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

std::uint64_t remap_last_commit(const db::Pool& pool, const Uuid& project,
                                const std::vector<std::pair<git_oid, git_oid>>& pairs) {
    if (pairs.empty()) return 0;
    auto lists = commit_remap_lists(pairs);
    // Array literals of hexadecimal ids: nothing in them needs quoting.
    auto literal = [](const std::vector<std::string>& ids) {
        std::string out = "{";
        for (std::size_t i = 0; i < ids.size(); ++i) out += (i ? "," : "") + ids[i];
        return out + "}";
    };
    return pool.execute(kRemapLastCommitSql, {project, literal(lists.from), literal(lists.to)});
}

}  // namespace halvo::sync
