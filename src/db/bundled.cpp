// Lookup of the files that travel beside the executable.
#include "db/bundled.hpp"

namespace halvo::db {

namespace fs = std::filesystem;

fs::path running_executable() {
    std::error_code ec;
    auto exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : exe;
}

fs::path bundled_file(const std::string& file_name, const fs::path& build_path) {
    auto exe = running_executable();
    std::error_code ec;
    auto beside = exe.empty() ? fs::path(file_name) : exe.parent_path() / file_name;
    if (!exe.empty() && fs::exists(beside, ec)) return beside;
    // Only a program built and run in place falls back to the build tree's copy.
    auto build_dir = fs::path(HALVO_BUILD_DIR).lexically_normal();
    auto rel = exe.lexically_normal().lexically_relative(build_dir);
    bool in_build_tree = !exe.empty() && !rel.empty() && *rel.begin() != "..";
    return in_build_tree ? build_path : beside;
}

}  // namespace halvo::db
