// PATH lookups, the install directory and its write probe.
#include "machine/probes.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "core/ids.hpp"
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
    // A fresh name, created only if absent and never through a link: a file or link planted under
    // the probe's name is neither followed nor truncated, and only our own file is removed.
    for (int attempt = 0; attempt < 8; ++attempt) {
        auto probe = std::filesystem::path(dir) /
                     (".kaddis-write-probe-" + std::to_string(::getpid()) + "-" +
                      random_text(8, "abcdefghijklmnopqrstuvwxyz0123456789"));
        int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return errno != EROFS;
        }
        ::close(fd);
        ::unlink(probe.c_str());
        return true;
    }
    return true;
}

bool probe_install_dir_writable() {
    return probe_dir_writable(install_dir_of_exe());
}

}  // namespace halvo::machine
