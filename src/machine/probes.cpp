// PATH lookups, the install directory and its write probe.
#include "machine/probes.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "core/text.hpp"
#include "engines/engine_lookup.hpp"

namespace halvo::machine {

std::optional<std::filesystem::path> find_in_path(const std::string& program) {
    return engines::find_on_path(program);
}

bool find_system_git() {
    return find_in_path("git").has_value();
}

std::string install_dir_of_exe() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || !exe.has_parent_path()) return {};
    return text::utf8_lossy(exe.parent_path().string());
}

bool probe_dir_writable(const std::string& dir) {
    if (dir.empty()) return true;
    auto probe = std::filesystem::path(dir) / (".kaddis-write-probe-" + std::to_string(::getpid()));
    int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return errno != EROFS;
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

bool probe_install_dir_writable() {
    return probe_dir_writable(install_dir_of_exe());
}

}  // namespace halvo::machine
