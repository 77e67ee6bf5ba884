// /proc readers.
#include "platform/proc.hpp"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "core/text.hpp"
#include "platform/fs.hpp"

namespace halvo::platform {
namespace {

std::filesystem::path proc_dir(pid_t pid) {
    return std::filesystem::path("/proc") / std::to_string(pid);
}

// Fields after the parenthesised command name of /proc/<pid>/stat; index 0 is the state (field 3).
std::vector<std::string> stat_fields(pid_t pid) {
    auto s = read_file(proc_dir(pid) / "stat");
    if (!s) return {};
    auto close = s->rfind(')');
    if (close == std::string::npos) return {};
    std::istringstream in(s->substr(close + 1));
    std::vector<std::string> out;
    std::string f;
    while (in >> f) out.push_back(f);
    return out;
}

}  // namespace

bool pid_is_alive(pid_t pid) {
    if (pid <= 0) return false;
    auto f = stat_fields(pid);
    if (f.empty()) return false;
    return f[0] != "Z" && f[0] != "X";
}

std::optional<std::string> process_image_name(pid_t pid) {
    if (pid <= 0) return std::nullopt;
    std::error_code ec;
    auto exe = std::filesystem::read_symlink(proc_dir(pid) / "exe", ec);
    if (!ec) {
        auto name = exe.filename().string();
        if (text::ends_with(name, " (deleted)")) name.resize(name.size() - 10);
        return name;
    }
    auto comm = read_file(proc_dir(pid) / "comm");
    if (!comm) return std::nullopt;
    return std::string(text::trim(*comm));
}

std::optional<std::string> process_command_line(pid_t pid) {
    if (pid <= 0) return std::nullopt;
    auto raw = read_file(proc_dir(pid) / "cmdline");
    if (!raw) return std::nullopt;
    while (!raw->empty() && raw->back() == '\0') raw->pop_back();
    for (auto& c : *raw)
        if (c == '\0') c = ' ';
    return text::utf8_lossy(*raw);
}

std::uint64_t process_start_ticks(pid_t pid) {
    auto f = stat_fields(pid);
    // starttime is field 22; f[0] is field 3.
    if (f.size() < 20) return 0;
    return text::parse_u64(f[19]).value_or(0);
}

std::vector<ProcessInfo> list_processes(const std::string& image) {
    std::vector<ProcessInfo> out;
    std::error_code ec;
    for (auto& e : std::filesystem::directory_iterator("/proc", ec)) {
        auto name = e.path().filename().string();
        auto pid = text::parse_i32(name);
        if (!pid || *pid <= 0) continue;
        auto img = process_image_name(*pid);
        if (!img) continue;
        if (!image.empty() && *img != image) continue;
        auto cmd = process_command_line(*pid);
        if (!cmd) continue;
        out.push_back({*pid, *img, *cmd});
    }
    return out;
}

void kill_process_tree(pid_t pid) {
    if (pid <= 0) return;
    // Children first are found by their parent id; collect the whole tree before signalling.
    std::map<pid_t, std::vector<pid_t>> children;
    std::error_code ec;
    for (auto& e : std::filesystem::directory_iterator("/proc", ec)) {
        auto p = text::parse_i32(e.path().filename().string());
        if (!p) continue;
        auto f = stat_fields(*p);
        if (f.size() < 2) continue;
        if (auto ppid = text::parse_i32(f[1])) children[*ppid].push_back(*p);
    }
    std::vector<pid_t> tree{pid};
    for (std::size_t i = 0; i < tree.size(); ++i)
        for (auto c : children[tree[i]]) tree.push_back(c);
    for (auto p : tree) ::kill(p, SIGKILL);
    for (int i = 0; i < 50; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!pid_is_alive(pid)) return;
    }
}

std::vector<pid_t> pids_holding_file(const std::string& path) {
    std::vector<pid_t> out;
    struct stat target {};
    if (::stat(path.c_str(), &target) != 0) return out;
    std::error_code ec;
    for (std::filesystem::directory_iterator procs("/proc", ec), end; !ec && procs != end;
         procs.increment(ec)) {
        const auto name = procs->path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code fd_ec;
        for (std::filesystem::directory_iterator fds(procs->path() / "fd", fd_ec), fd_end;
             !fd_ec && fds != fd_end; fds.increment(fd_ec)) {
            struct stat st {};
            if (::stat(fds->path().c_str(), &st) == 0 && st.st_dev == target.st_dev &&
                st.st_ino == target.st_ino) {
                out.push_back(static_cast<pid_t>(std::stol(name)));
                break;
            }
        }
    }
    return out;
}

}  // namespace halvo::platform
