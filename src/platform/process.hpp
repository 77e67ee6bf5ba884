// Child processes that do not outlive us (the stand-in for a kill-on-close job): every child is
// forked by one long-lived spawner thread, in its own process group, with a parent-death signal.
// When we run as root, a child can run in a user namespace mapped to an unprivileged id.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace halvo::platform {

enum class Stdio { inherit, null, pipe };

struct ChildSpec {
    std::filesystem::path program;
    std::vector<std::string> args;  // without argv[0]
    // Variables to set (value) or remove (nullopt) in the inherited environment.
    std::map<std::string, std::optional<std::string>> env;
    std::optional<std::filesystem::path> cwd;
    Stdio in = Stdio::null;
    Stdio out = Stdio::inherit;
    Stdio err = Stdio::inherit;
    // Append stdout and stderr to this file instead (created 0600 when missing).
    std::optional<std::filesystem::path> output_file;
    // Signal the child gets when the spawner thread (and so this process) dies; 0 for none.
    int parent_death_signal = SIGKILL;
    // When this process runs as root, run the child as this uid/gid inside a new user namespace,
    // so that programs refusing root (the database server) run; files stay owned by the real user.
    bool unprivileged_when_root = false;
    uid_t unprivileged_uid = 1000;
};

// Identity of a process that survives pid reuse: pid plus its start time in clock ticks.
struct ProcessId {
    pid_t pid = 0;
    std::uint64_t start_ticks = 0;
    pid_t pgid = 0;
};

class Child {
public:
    Child() = default;
    Child(Child&&) noexcept;
    Child& operator=(Child&&) noexcept;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child();  // closes pipes; never kills (see kill())

    pid_t pid() const { return id_.pid; }
    const ProcessId& id() const { return id_; }
    int stdin_fd() const { return in_; }
    int stdout_fd() const { return out_; }
    int stderr_fd() const { return err_; }
    void close_stdin();

    // Exit status (the exit code, or 128 + signal) once the child has ended.
    std::optional<int> try_wait();
    int wait();
    std::optional<int> wait_for(std::chrono::milliseconds limit);
    // Sends a signal to the child (or its whole process group); false when it is gone.
    bool signal(int sig, bool whole_group = false);
    bool exited() const { return status_.has_value(); }

private:
    friend Child spawn(const ChildSpec&);
    ProcessId id_;
    int in_ = -1, out_ = -1, err_ = -1;
    std::optional<int> status_;
};

// Ends a recorded child's whole tree and process group (the stand-in for closing a kill-on-close
// job), but only while the pid still belongs to that process (same start time). Never fails.
void kill_process_group(const ProcessId& id);

// Starts the child; throws halvo::Error with the program's path and the OS error.
Child spawn(const ChildSpec& spec);

struct Output {
    int status = -1;
    std::string out;
    std::string err;
    bool timed_out = false;
};

// Runs to completion, capturing both streams; past the limit the child's group is killed.
Output run(ChildSpec spec, std::chrono::milliseconds limit = std::chrono::minutes(2));

}  // namespace halvo::platform
