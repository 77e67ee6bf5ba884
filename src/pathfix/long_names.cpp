// shorten_path, fit_name and free_folder_name over the name cutter of core/shorten (the cut of one
// name, `truncate_name`, and of the folder names, `shorten_folder_names`).
#include "pathfix/long_names.hpp"

#include <sys/stat.h>

#include "core/error.hpp"
#include "core/shorten.hpp"
#include "core/text.hpp"

namespace halvo::pathfix {
namespace fs = std::filesystem;

namespace {

bool is_reserved(std::string_view name) {
    auto dot = name.find('.');
    auto stem = text::ascii_lower(name.substr(0, dot));
    if (stem == "con" || stem == "prn" || stem == "aux" || stem == "nul") return true;
    return stem.size() == 4 && (stem.rfind("com", 0) == 0 || stem.rfind("lpt", 0) == 0) &&
           stem[3] >= '1' && stem[3] <= '9';
}

std::size_t sub(std::size_t a, std::size_t b) {
    return a > b ? a - b : 0;
}

}  // namespace

std::pair<std::string, std::string> split_stem(std::string_view name) {
    auto dot = name.rfind('.');
    if (dot != std::string_view::npos && dot > 0) {
        auto ext = name.substr(dot);
        if (ext.size() >= 2 && text::utf16_length(ext) <= kExtensionUnits &&
            ext.find(' ') == std::string_view::npos)
            return {std::string(name.substr(0, dot)), std::string(ext)};
    }
    return {std::string(name), ""};
}

std::string fit_name(const std::vector<std::string>& folders, std::string_view name,
                     std::string_view suffix) {
    std::size_t used = folders.size();
    for (const auto& f : folders) used += text::utf16_length(f);
    const std::size_t budget = sub(kPathUnits, used);
    auto [stem, ext] = split_stem(name);
    if (suffix.empty()) {
        if (name.empty()) return {};
        if (name.size() <= kNameBytes && text::utf16_length(name) <= budget)
            return std::string(name);
    }
    std::string candidate = stem + std::string(suffix) + ext;
    if (candidate.size() <= kNameBytes && text::utf16_length(candidate) <= budget) return candidate;
    const std::size_t fixed_units = text::utf16_length(suffix) + text::utf16_length(ext);
    const std::size_t fixed_bytes = suffix.size() + ext.size();
    std::string cut = text::shorten_name(stem, sub(budget, fixed_units),
                                         sub(kNameBytes, fixed_bytes), kFloorUnits) +
                      std::string(suffix) + ext;
    if (is_reserved(cut)) {
        auto dot = cut.find('.');
        cut.insert(dot == std::string::npos ? cut.size() : dot, "-1");
    }
    return cut;
}

std::string shorten_path(std::string_view path) {
    if (path.empty()) return {};
    auto names = text::split(path, '/');
    std::string file = names.back();
    names.pop_back();
    auto folders = text::shorten_path_segments(names);
    auto fitted = fit_name(folders, file, "");
    if (folders.empty()) return fitted;
    return text::join(folders, "/") + "/" + fitted;
}

std::string free_folder_name(const fs::path& space_folder, std::string_view folder_above,
                             std::string_view name) {
    const fs::path base = folder_above.empty() ? space_folder : space_folder / folder_above;
    auto taken = [&](const std::string& n) {
        struct stat st {};
        return ::stat((base / n).c_str(), &st) == 0;
    };
    if (!taken(std::string(name))) return std::string(name);
    // The search is bounded so that a folder full of numbered names cannot hold it for ever.
    for (int n = 2; n <= 10'000; ++n) {
        auto candidate = std::string(name) + "-" + std::to_string(n);
        if (!taken(candidate)) return candidate;
    }
    throw Error("no free folder name for " + std::string(name) + " in " + base.string());
}

}  // namespace halvo::pathfix
