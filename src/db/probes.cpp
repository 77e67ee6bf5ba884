// Server process probes through /proc and the data directory's files; the start-failure texts.
// None of them fails its caller: what cannot be read counts as absent.
#include "db/probes.hpp"

#include "core/text.hpp"
#include "platform/fs.hpp"
#include "platform/proc.hpp"

namespace halvo::db {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kTailLines = 40;

// Decodes the code point starting at byte i; sets len to its byte length (1 for a bad byte).
char32_t code_point_at(std::string_view s, std::size_t i, std::size_t& len) {
    auto b = static_cast<unsigned char>(s[i]);
    std::size_t n = b < 0x80           ? 1
                    : (b >> 5) == 0x6  ? 2
                    : (b >> 4) == 0xE  ? 3
                    : (b >> 3) == 0x1E ? 4
                                       : 1;
    if (n == 1 || i + n > s.size()) {
        len = 1;
        return b < 0x80 ? b : 0xFFFD;
    }
    char32_t c = b & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
        auto cb = static_cast<unsigned char>(s[i + k]);
        if ((cb & 0xC0) != 0x80) {
            len = 1;
            return 0xFFFD;
        }
        c = (c << 6) | (cb & 0x3F);
    }
    len = n;
    return c;
}

// The code point that ends just before byte i.
char32_t code_point_before(std::string_view s, std::size_t i) {
    std::size_t start = i - 1;
    while (start > 0 && i - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80)
        --start;
    std::size_t len = 0;
    auto c = code_point_at(s, start, len);
    return start + len == i ? c : 0xFFFD;
}

bool is_boundary(char32_t c) {
    return c == '"' || c == '\'' || c == '=' || text::is_unicode_space(c);
}

std::vector<std::string> split_lines(std::string_view t) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < t.size()) {
        auto nl = t.find('\n', start);
        auto end = nl == std::string_view::npos ? t.size() : nl;
        auto line = t.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        out.emplace_back(line);
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    return out;
}

}  // namespace

std::optional<std::int32_t> read_postmaster_pid(const fs::path& data_dir) {
    auto t = platform::read_file(data_dir / "postmaster.pid");
    if (!t || t->empty() || !text::is_valid_utf8(*t)) return std::nullopt;
    std::string_view first(*t);
    auto nl = first.find('\n');
    if (nl != std::string_view::npos) first = first.substr(0, nl);
    if (!first.empty() && first.back() == '\r') first.remove_suffix(1);
    return text::parse_i32(text::trim(first));
}

bool pid_is_alive(std::int32_t pid) {
    return platform::pid_is_alive(pid);
}

bool pid_is_live_postgres(std::int32_t pid) {
    if (!platform::pid_is_alive(pid)) return false;
    auto image = platform::process_image_name(pid);
    return image && *image == "postgres";
}

bool pid_serves_data_dir(std::int32_t pid, const fs::path& data_dir) {
    if (pid <= 0 || !pid_is_live_postgres(pid)) return false;
    std::error_code ec;
    auto ours = fs::weakly_canonical(data_dir, ec);
    if (ec) ours = data_dir;
    auto cwd = fs::read_symlink("/proc/" + std::to_string(pid) + "/cwd", ec);
    if (!ec && cwd.lexically_normal() == ours.lexically_normal()) return true;
    auto cmd = platform::process_command_line(pid);
    return cmd && (cmdline_names_data_dir(text::utf8_lossy(data_dir.string()), *cmd, false) ||
                   cmdline_names_data_dir(text::utf8_lossy(ours.string()), *cmd, false));
}

std::optional<std::pair<std::int32_t, std::string>> parse_process_line(std::string_view line) {
    line = text::trim_start(line);
    if (line.empty()) return std::nullopt;
    for (std::size_t i = 0; i < line.size();) {
        std::size_t len = 0;
        auto c = code_point_at(line, i, len);
        if (text::is_unicode_space(c)) {
            auto pid = text::parse_i32(line.substr(0, i));
            if (!pid) return std::nullopt;
            return std::make_pair(*pid, std::string(text::trim(line.substr(i + len))));
        }
        i += len;
    }
    return std::nullopt;
}

bool cmdline_names_data_dir(std::string_view data_dir, std::string_view command_line,
                            bool fold_case) {
    std::string needle(data_dir);
    while (!needle.empty() && (needle.back() == '\\' || needle.back() == '/')) needle.pop_back();
    if (needle.empty()) return false;
    std::string hay(command_line);
    for (auto* s : {&needle, &hay}) {
        for (auto& c : *s)
            if (c == '\\') c = '/';
        if (fold_case) *s = text::to_lower(*s);
    }
    std::size_t from = 0;
    for (;;) {
        auto pos = hay.find(needle, from);
        if (pos == std::string::npos) return false;
        bool before_ok = pos == 0 || is_boundary(code_point_before(hay, pos));
        auto end = pos + needle.size();
        std::size_t len = 0;
        bool after_ok = end == hay.size() || is_boundary(code_point_at(hay, end, len));
        if (before_ok && after_ok) return true;
        from = end;
    }
}

std::optional<std::string> read_log_tail(const fs::path& file) {
    auto t = platform::read_file(file);
    if (!t || !text::is_valid_utf8(*t)) return std::nullopt;
    auto lines = split_lines(*t);
    if (lines.size() > kTailLines)
        lines.erase(lines.begin(), lines.end() - static_cast<long>(kTailLines));
    return text::join(lines, "\n");
}

std::string start_failure_evidence(const fs::path& data_dir) {
    std::string out = "the local database server did not come up; evidence:";
    std::error_code ec;
    if (auto pid = read_postmaster_pid(data_dir)) {
        bool live = pid_is_alive(*pid) && pid_serves_data_dir(*pid, data_dir);
        out += "\npostmaster.pid: pid " + std::to_string(*pid) + " \u2014 " +
               (live ? "a live postgres still holds the data dir"
                     : "stale (no live postgres behind it)");
    } else if (fs::exists(data_dir / "postmaster.pid", ec)) {
        // An empty or damaged lock file is not the same story as none at all.
        out += "\npostmaster.pid: present but names no process (empty or damaged)";
    } else {
        out += "\npostmaster.pid: absent";
    }
    auto log = data_dir / "start.log";
    auto tail = read_log_tail(log);
    if (tail && !text::is_blank(*tail))
        out += "\nlast lines of " + log.string() + ":\n" + *tail;
    else
        out += "\nstart.log: absent or empty (" + log.string() + ")";
    return out;
}

health::LogExcerpt start_failure_excerpt(const fs::path& data_dir, const std::string& phase,
                                         const std::string& error_chain) {
    if (phase == "start") {
        auto tail = read_log_tail(data_dir / "start.log");
        if (tail && !text::is_blank(*tail)) return {"pgdata/start.log", split_lines(*tail)};
    }
    health::LogExcerpt ex;
    ex.source = phase == "setup" ? "embedded_db::setup" : "embedded_db::start";
    for (auto& l : split_lines(error_chain))
        if (!text::is_blank(l)) ex.lines.push_back(l);
    if (ex.lines.size() > kTailLines)
        ex.lines.erase(ex.lines.begin(), ex.lines.end() - static_cast<long>(kTailLines));
    return ex;
}

}  // namespace halvo::db
