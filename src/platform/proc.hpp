// Process probes through /proc: liveness, image name, command line, start time, the process list.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace halvo::platform {

// True while a process with this id exists and is not a zombie.
bool pid_is_alive(pid_t pid);
// The executable's base name ("postgres"), from /proc/<pid>/exe or, failing that, /proc/<pid>/comm.
std::optional<std::string> process_image_name(pid_t pid);
// The command line with its arguments joined by single spaces; nothing when unreadable.
std::optional<std::string> process_command_line(pid_t pid);
// Start time in clock ticks since boot (field 22 of /proc/<pid>/stat); 0 when unknown.
std::uint64_t process_start_ticks(pid_t pid);

struct ProcessInfo {
    pid_t pid;
    std::string image;
    std::string command_line;
};
// Every process whose image name equals `image` (all processes when empty).
std::vector<ProcessInfo> list_processes(const std::string& image = {});

// The processes that hold the file open (the same device and inode behind one of their
// /proc/<pid>/fd entries; the Linux stand-in for asking who holds a file). Processes whose
// descriptors cannot be read are not seen; a missing file has no holders.
std::vector<pid_t> pids_holding_file(const std::string& path);

// Sends SIGKILL to the process and its descendants, then checks up to 50 times, 100 ms apart,
// until it is gone. Never fails.
void kill_process_tree(pid_t pid);

}  // namespace halvo::platform
