// The Space sweep and one-path indexing over the injected indexing of changed paths.
#include "vault/sweep.hpp"

#include <algorithm>
#include <cstdio>

#include "core/error.hpp"
#include "core/text.hpp"
#include "vault/path_helpers.hpp"

namespace halvo::vault {
namespace fs = std::filesystem;

std::vector<IndexedFile> sweep_space_folder(const db::Pool& pool,
                                            const spaces::Workspace& workspace,
                                            const spaces::Project& space,
                                            const SweepServices& services) {
    if (space.mode != "managed") return {};
    const auto user = identity::local_identity(pool);
    if (!user) return {};
    const fs::path folder = spaces::space_folder(workspace, space);
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return {};
    auto files = list_space_files(folder);
    std::sort(files.begin(), files.end());
    for (auto& f : files) f = space.slug + "/" + f;
    const auto outcomes = services.index_changed_paths(pool, workspace, *user, files, true);
    std::vector<IndexedFile> kept;
    for (const auto& o : outcomes)
        if (o.kind == PathOutcome::Kind::Changed && o.file) kept.push_back(*o.file);
    static constexpr std::string_view kSchema = "/_collection.yaml";
    for (const auto& row : kept) {
        if (!text::ends_with(row.rel_path, kSchema) || !services.revalidate_collection) continue;
        const std::string folder_rel = row.rel_path.substr(0, row.rel_path.size() - kSchema.size());
        try {
            services.revalidate_collection(pool, folder_rel, space.id);
        } catch (const Error& e) {
            std::fprintf(stderr, "reconcile: orphans of %s failed: %s\n", row.rel_path.c_str(),
                         e.display().c_str());
        } catch (const std::exception& e) {
            std::fprintf(stderr, "reconcile: orphans of %s failed: %s\n", row.rel_path.c_str(),
                         e.what());
        }
    }
    return kept;
}

PathOutcome index_one_path(const db::Pool& pool, const spaces::Workspace& workspace,
                           const identity::LocalUser& identity, const std::string& path,
                           const SweepServices& services) {
    const auto outcomes = services.index_changed_paths(pool, workspace, identity, {path}, true);
    if (outcomes.empty()) return {};
    return outcomes.back();
}

}  // namespace halvo::vault
