// Opening (exact working folder only) and initialising Space repositories, and HEAD lookups.
#include "git/repository.hpp"

#include <mutex>

namespace halvo::git {

void ensure_init() {
    static std::once_flag once;
    std::call_once(once, [] { git_libgit2_init(); });
}

Repository open_exact(const std::filesystem::path& folder) {
    ensure_init();
    Repository repo;
    check(git_repository_open_ext(repo.out(), folder.c_str(), GIT_REPOSITORY_OPEN_NO_SEARCH,
                                  nullptr));
    if (git_repository_is_bare(repo.get()))
        throw Error(folder.string() + " is not a working folder");
    return repo;
}

Repository try_open_exact(const std::filesystem::path& folder) {
    try {
        return open_exact(folder);
    } catch (const Error&) {
        return {};
    }
}

Repository init_on_main(const std::filesystem::path& folder) {
    ensure_init();
    git_repository_init_options opts = GIT_REPOSITORY_INIT_OPTIONS_INIT;
    opts.flags |= GIT_REPOSITORY_INIT_MKPATH;
    opts.initial_head = "main";
    Repository repo;
    check(git_repository_init_ext(repo.out(), folder.c_str(), &opts));
    return repo;
}

std::filesystem::path git_dir(const Repository& repo) {
    std::filesystem::path p = git_repository_path(repo.get());
    // libgit2 ends the folder with a separator; drop it so `/` joins read naturally.
    return p.has_filename() ? p : p.parent_path();
}

std::optional<std::filesystem::path> workdir(const Repository& repo) {
    const char* w = git_repository_workdir(repo.get());
    if (!w) return std::nullopt;
    std::filesystem::path p = w;
    return p.has_filename() ? p : p.parent_path();
}

std::string oid_hex(const git_oid& id) {
    char buf[GIT_OID_MAX_HEXSIZE + 1];
    git_oid_tostr(buf, sizeof buf, &id);
    return buf;
}

git_oid parse_oid(std::string_view hex) {
    git_oid id;
    if (hex.size() != GIT_OID_SHA1_HEXSIZE) throw Error("not an object id: " + std::string(hex));
    check(git_oid_fromstrn(&id, hex.data(), hex.size()), "not an object id");
    return id;
}

Commit head_commit(const Repository& repo) {
    Reference head;
    if (git_repository_head(head.out(), repo.get()) != 0) return {};
    Object peeled;
    check(git_reference_peel(peeled.out(), head.get(), GIT_OBJECT_COMMIT));
    return Commit(reinterpret_cast<git_commit*>(peeled.release()));
}

Tree head_tree(const Repository& repo) {
    Reference head;
    if (git_repository_head(head.out(), repo.get()) != 0) return {};
    Object peeled;
    if (git_reference_peel(peeled.out(), head.get(), GIT_OBJECT_TREE) != 0) return {};
    return Tree(reinterpret_cast<git_tree*>(peeled.release()));
}

}  // namespace halvo::git
