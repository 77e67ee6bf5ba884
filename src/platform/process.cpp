// The spawner thread and the children it forks.
#include "platform/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <future>
#include <thread>

#include "core/channel.hpp"
#include "core/error.hpp"
#include "platform/proc.hpp"

extern char** environ;

namespace halvo::platform {
namespace {

// All forks happen on this one thread: the parent-death signal fires when the forking *thread*
// exits, so a pool thread that retires would take its children with it.
class Spawner {
public:
    Spawner() {
        std::thread([this] {
            while (auto job = jobs_.recv()) (*job)();
        }).detach();
    }
    template <class F>
    auto run(F fn) {
        using R = decltype(fn());
        auto task = std::make_shared<std::packaged_task<R()>>(std::move(fn));
        auto fut = task->get_future();
        jobs_.send([task] { (*task)(); });
        return fut.get();
    }

private:
    rt::Channel<std::function<void()>> jobs_;
};

Spawner& spawner() {
    static Spawner* s = new Spawner();  // lives as long as the process
    return *s;
}

void set_cloexec_pipe(int fds[2]) {
    if (::pipe2(fds, O_CLOEXEC) != 0) throw Error(std::string("pipe: ") + std::strerror(errno));
}

// Only async-signal-safe calls between fork and exec.
void write_all_raw(int fd, const char* s, std::size_t n) {
    while (n > 0) {
        auto w = ::write(fd, s, n);
        if (w <= 0) {
            if (w < 0 && errno == EINTR) continue;
            return;
        }
        s += w;
        n -= static_cast<std::size_t>(w);
    }
}

bool write_proc_file(const char* path, const char* text) {
    int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    auto len = std::strlen(text);
    bool ok = ::write(fd, text, len) == static_cast<ssize_t>(len);
    ::close(fd);
    return ok;
}

int decode_status(int st) {
    if (WIFEXITED(st)) return WEXITSTATUS(st);
    if (WIFSIGNALED(st)) return 128 + WTERMSIG(st);
    return -1;
}

}  // namespace

Child::Child(Child&& o) noexcept { *this = std::move(o); }

Child& Child::operator=(Child&& o) noexcept {
    if (this != &o) {
        this->~Child();
        id_ = o.id_;
        in_ = o.in_;
        out_ = o.out_;
        err_ = o.err_;
        status_ = o.status_;
        o.in_ = o.out_ = o.err_ = -1;
        o.id_ = {};
    }
    return *this;
}

Child::~Child() {
    for (int* fd : {&in_, &out_, &err_})
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
}

void Child::close_stdin() {
    if (in_ >= 0) {
        ::close(in_);
        in_ = -1;
    }
}

std::optional<int> Child::try_wait() {
    if (status_) return status_;
    if (id_.pid <= 0) return std::nullopt;
    int st = 0;
    auto r = ::waitpid(id_.pid, &st, WNOHANG);
    if (r == id_.pid) status_ = decode_status(st);
    else if (r < 0 && errno == ECHILD) status_ = -1;
    return status_;
}

int Child::wait() {
    if (status_) return *status_;
    int st = 0;
    for (;;) {
        auto r = ::waitpid(id_.pid, &st, 0);
        if (r == id_.pid) {
            status_ = decode_status(st);
            break;
        }
        if (r < 0 && errno != EINTR) {
            status_ = -1;
            break;
        }
    }
    return *status_;
}

std::optional<int> Child::wait_for(std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    auto step = std::chrono::milliseconds(1);
    for (;;) {
        if (auto s = try_wait()) return s;
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(step);
        if (step < std::chrono::milliseconds(20)) step *= 2;
    }
}

bool Child::signal(int sig, bool whole_group) {
    if (status_ || id_.pid <= 0) return false;
    // A reaped-and-reused pid is never signalled: the start time must still match.
    if (!try_wait() && process_start_ticks(id_.pid) != id_.start_ticks) return false;
    if (status_) return false;
    return (whole_group ? ::kill(-id_.pgid, sig) : ::kill(id_.pid, sig)) == 0;
}

void kill_process_group(const ProcessId& id) {
    if (id.pid <= 0 || !pid_is_alive(id.pid) || process_start_ticks(id.pid) != id.start_ticks) return;
    // The tree first, while the children still hang below the process; then the rest of its group.
    kill_process_tree(id.pid);
    if (id.pgid > 0) ::kill(-id.pgid, SIGKILL);
}

Child spawn(const ChildSpec& spec) {
    // Everything the child needs is prepared before fork.
    std::vector<std::string> argv_s;
    argv_s.push_back(spec.program.string());
    argv_s.insert(argv_s.end(), spec.args.begin(), spec.args.end());
    std::vector<char*> argv;
    for (auto& a : argv_s) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::map<std::string, std::string> envmap;
    for (char** e = environ; e && *e; ++e) {
        std::string kv(*e);
        auto eq = kv.find('=');
        if (eq != std::string::npos) envmap[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    for (auto& [k, v] : spec.env) {
        if (v) envmap[k] = *v;
        else envmap.erase(k);
    }
    std::vector<std::string> env_s;
    for (auto& [k, v] : envmap) env_s.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& e : env_s) envp.push_back(e.data());
    envp.push_back(nullptr);

    bool userns = spec.unprivileged_when_root && ::geteuid() == 0;
    std::string uid_map = std::to_string(spec.unprivileged_uid) + " 0 1\n";
    std::string gid_map = std::to_string(spec.unprivileged_uid) + " 0 1\n";
    std::string cwd = spec.cwd ? spec.cwd->string() : std::string();
    std::string outfile = spec.output_file ? spec.output_file->string() : std::string();

    return spawner().run([&]() -> Child {
        int pin[2] = {-1, -1}, pout[2] = {-1, -1}, perr[2] = {-1, -1}, pfail[2];
        if (spec.in == Stdio::pipe) set_cloexec_pipe(pin);
        if (spec.out == Stdio::pipe) set_cloexec_pipe(pout);
        if (spec.err == Stdio::pipe) set_cloexec_pipe(perr);
        set_cloexec_pipe(pfail);
        int logfd = -1;
        if (!outfile.empty()) {
            logfd = ::open(outfile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
            if (logfd < 0) throw Error("open " + outfile + ": " + std::strerror(errno));
        }
        pid_t parent = ::getpid();
        pid_t pid = ::fork();
        if (pid < 0) throw Error("fork " + spec.program.string() + ": " + std::strerror(errno));
        if (pid == 0) {
            auto die = [&](const char* what) {
                int e = errno;
                write_all_raw(pfail[1], reinterpret_cast<const char*>(&e), sizeof e);
                write_all_raw(pfail[1], what, std::strlen(what));
                ::_exit(127);
            };
            ::setpgid(0, 0);
            if (userns) {
                if (::unshare(CLONE_NEWUSER) != 0) die("unshare");
                if (!write_proc_file("/proc/self/setgroups", "deny")) die("setgroups");
                if (!write_proc_file("/proc/self/uid_map", uid_map.c_str())) die("uid_map");
                if (!write_proc_file("/proc/self/gid_map", gid_map.c_str())) die("gid_map");
            }
            if (spec.parent_death_signal) {
                ::prctl(PR_SET_PDEATHSIG, spec.parent_death_signal);
                if (::getppid() != parent) ::_exit(126);
            }
            int nullfd = ::open("/dev/null", O_RDWR);
            auto wire = [&](Stdio how, int pipe_end, int target) {
                if (how == Stdio::null) ::dup2(nullfd, target);
                else if (how == Stdio::pipe) ::dup2(pipe_end, target);
            };
            wire(spec.in, pin[0], 0);
            if (logfd >= 0) {
                ::dup2(logfd, 1);
                ::dup2(logfd, 2);
            } else {
                wire(spec.out, pout[1], 1);
                wire(spec.err, perr[1], 2);
            }
            if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) die("chdir");
            // Signals blocked or ignored by our threads must not leak into the child.
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            ::signal(SIGPIPE, SIG_DFL);
            ::execve(argv[0], argv.data(), envp.data());
            die("exec");
        }
        ::close(pfail[1]);
        for (int fd : {pin[0], pout[1], perr[1], logfd})
            if (fd >= 0) ::close(fd);
        int child_errno = 0;
        char buf[128] = {};
        auto n = ::read(pfail[0], &child_errno, sizeof child_errno);
        auto m = n > 0 ? ::read(pfail[0], buf, sizeof buf - 1) : 0;
        ::close(pfail[0]);
        Child c;
        c.id_.pid = pid;
        c.id_.pgid = pid;
        c.in_ = pin[1];
        c.out_ = pout[0];
        c.err_ = perr[0];
        if (n > 0) {
            c.wait();
            std::string step(buf, m > 0 ? static_cast<std::size_t>(m) : 0);
            throw Error("start " + spec.program.string() + " (" + step + "): " + std::strerror(child_errno));
        }
        c.id_.start_ticks = process_start_ticks(pid);
        return c;
    });
}

Output run(ChildSpec spec, std::chrono::milliseconds limit) {
    if (spec.out == Stdio::inherit) spec.out = Stdio::pipe;
    if (spec.err == Stdio::inherit) spec.err = Stdio::pipe;
    Child c = spawn(spec);
    Output o;
    auto deadline = std::chrono::steady_clock::now() + limit;
    std::vector<pollfd> fds;
    if (c.stdout_fd() >= 0) fds.push_back({c.stdout_fd(), POLLIN, 0});
    if (c.stderr_fd() >= 0) fds.push_back({c.stderr_fd(), POLLIN, 0});
    std::size_t open_fds = fds.size();
    char buf[65536];
    while (open_fds > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            o.timed_out = true;
            c.signal(SIGKILL, true);
            break;
        }
        if (::poll(fds.data(), fds.size(), static_cast<int>(std::min<long>(left.count(), 1000))) < 0 && errno != EINTR)
            break;
        for (auto& p : fds) {
            if (p.fd < 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
            auto n = ::read(p.fd, buf, sizeof buf);
            if (n > 0) (p.fd == c.stdout_fd() ? o.out : o.err).append(buf, static_cast<std::size_t>(n));
            else {
                p.fd = -1;
                --open_fds;
            }
        }
    }
    if (o.timed_out) {
        o.status = c.wait();
        return o;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (auto s = c.wait_for(std::max(left, std::chrono::milliseconds(0)))) {
        o.status = *s;
    } else {
        o.timed_out = true;
        c.signal(SIGKILL, true);
        o.status = c.wait();
    }
    return o;
}

}  // namespace halvo::platform
