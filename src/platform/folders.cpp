// Folder resolution and the elevation check.
#include "platform/folders.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/env.hpp"

namespace halvo::platform {

std::optional<std::filesystem::path> home_folder() {
    if (auto h = env_non_blank("HOME")) return std::filesystem::path(*h);
    if (auto* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && *pw->pw_dir) return std::filesystem::path(pw->pw_dir);
    return std::nullopt;
}

std::optional<std::filesystem::path> user_data_folder() {
    if (auto x = env_non_blank("XDG_DATA_HOME"); x && std::filesystem::path(*x).is_absolute())
        return std::filesystem::path(*x);
    if (auto h = home_folder()) return *h / ".local" / "share";
    return std::nullopt;
}

std::filesystem::path temp_folder() {
    std::error_code ec;
    auto p = std::filesystem::temp_directory_path(ec);
    return ec ? std::filesystem::path("/tmp") : p;
}

std::optional<std::filesystem::path> runtime_folder() {
    auto r = env_non_blank("XDG_RUNTIME_DIR");
    if (!r) return std::nullopt;
    struct stat st{};
    if (::stat(r->c_str(), &st) != 0 || st.st_uid != ::getuid() || !S_ISDIR(st.st_mode)) return std::nullopt;
    return std::filesystem::path(*r);
}

std::optional<std::string> elevation_kind() {
    if (::geteuid() == 0) return std::string("no-uac");
    return std::nullopt;
}

}  // namespace halvo::platform
