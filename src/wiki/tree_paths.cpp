// The doc-tree path helpers over the name cutter of core/shorten and the fitted name of pathfix,
// so that every operation placing a file in a Space applies one rule.
#include "wiki/tree_paths.hpp"

#include "core/shorten.hpp"
#include "core/text.hpp"
#include "pathfix/long_names.hpp"
#include "vault/space_path.hpp"
#include "wiki/doc_names.hpp"

namespace halvo::wiki {
namespace {

std::string_view trim_slashes(std::string_view s) {
    while (!s.empty() && s.front() == '/') s.remove_prefix(1);
    while (!s.empty() && s.back() == '/') s.remove_suffix(1);
    return s;
}

// The folder and the name of a file path, split at its last "/".
std::pair<std::string_view, std::string_view> split_last(std::string_view rel_path) {
    auto slash = rel_path.rfind('/');
    if (slash == std::string_view::npos) return {{}, rel_path};
    return {rel_path.substr(0, slash), rel_path.substr(slash + 1)};
}

}  // namespace

std::string join_rel_path(std::string_view folder, std::string_view name) {
    return vault::join_rel_path(folder, name);
}

std::string compose_fitted_name(std::string_view folder, std::string_view name,
                                std::string_view suffix) {
    std::vector<std::string> folders;
    if (!folder.empty()) folders = text::split(folder, '/');
    return pathfix::fit_name(folders, name, suffix);
}

std::string fit_name_in_folder(std::string_view folder, std::string_view name) {
    return compose_fitted_name(trim_slashes(folder), name, "");
}

std::string fit_rel_path(std::string_view rel_path) {
    auto [folder, name] = split_last(rel_path);
    return join_rel_path(folder, compose_fitted_name(trim_slashes(folder), name, ""));
}

std::string suffixed_rel_path(std::string_view rel_path) {
    auto [folder, name] = split_last(rel_path);
    return join_rel_path(folder,
                         compose_fitted_name(trim_slashes(folder), name, random_name_suffix()));
}

std::string fit_folder_path(std::string_view folder_path) {
    if (folder_path.empty()) return {};
    return text::join(shorten_folder_names(text::split(folder_path, '/')), "/");
}

std::vector<std::string> shorten_folder_names(std::vector<std::string> names) {
    return text::shorten_path_segments(std::move(names));
}

std::string cut_name_to_budget(std::string_view name, std::size_t budget_units,
                               std::size_t budget_bytes, std::size_t floor_units) {
    return text::shorten_name(name, budget_units, budget_bytes, floor_units);
}

}  // namespace halvo::wiki
