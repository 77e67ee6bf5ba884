// Default handlers through xdg-open.
#include "platform/desktop.hpp"

#include <unistd.h>

#include <cctype>
#include <thread>

#include "core/error.hpp"
#include "core/text.hpp"

#include "platform/env.hpp"
#include "platform/process.hpp"

namespace halvo::platform {

std::optional<std::filesystem::path> find_program(const std::string& name) {
    auto path = env_var("PATH");
    if (!path || name.empty() || name.find('/') != std::string::npos) return std::nullopt;
    std::string_view rest(*path);
    for (;;) {
        auto colon = rest.find(':');
        auto dir = rest.substr(0, colon);
        if (!dir.empty()) {
            auto candidate = std::filesystem::path(std::string(dir)) / name;
            std::error_code ec;
            if (std::filesystem::is_regular_file(candidate, ec) &&
                ::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        if (colon == std::string_view::npos) return std::nullopt;
        rest.remove_prefix(colon + 1);
    }
}

bool open_with_system(const std::string& target) {
    auto program = find_program("xdg-open");
    if (!program) return false;
    try {
        ChildSpec spec;
        spec.program = *program;
        spec.args = {target};
        spec.out = Stdio::null;
        spec.err = Stdio::null;
        // The opened program belongs to the user's session, not to us.
        spec.parent_death_signal = 0;
        auto child = std::make_shared<Child>(spawn(spec));
        std::thread([child] { child->wait(); }).detach();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::optional<std::string> address_scheme(std::string_view target) {
    auto colon = target.find(':');
    if (colon == std::string_view::npos || colon < 2) return std::nullopt;
    if (!std::isalpha(static_cast<unsigned char>(target[0]))) return std::nullopt;
    for (std::size_t i = 1; i < colon; ++i) {
        auto c = static_cast<unsigned char>(target[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
    }
    return text::to_lower(target.substr(0, colon));
}

namespace {

std::filesystem::path existing_absolute(const std::filesystem::path& path) {
    std::error_code ec;
    auto abs = std::filesystem::absolute(path, ec);
    if (ec) abs = path;
    if (!std::filesystem::exists(std::filesystem::symlink_status(abs, ec)))
        throw Error("nothing at " + abs.string());
    return abs;
}

void open_or_fail(const std::string& target) {
    if (!open_with_system(target)) throw Error("no program could open " + target);
}

// The file manager's ShowItems call over the session bus; false when it cannot be made.
bool show_items(const std::filesystem::path& abs) {
    auto program = find_program("dbus-send");
    if (!program || !env_var("DBUS_SESSION_BUS_ADDRESS")) return false;
    try {
        ChildSpec spec;
        spec.program = *program;
        spec.args = {"--session",
                     "--print-reply",
                     "--dest=org.freedesktop.FileManager1",
                     "--type=method_call",
                     "/org/freedesktop/FileManager1",
                     "org.freedesktop.FileManager1.ShowItems",
                     "array:string:file://" + text::percent_encode(abs.string(), "/"),
                     "string:"};
        spec.out = Stdio::null;
        spec.err = Stdio::null;
        spec.parent_death_signal = 0;
        return spawn(spec).wait() == 0;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

void reveal_item(const std::filesystem::path& path) {
    auto abs = existing_absolute(path);
    if (show_items(abs)) return;
    open_or_fail(abs.parent_path().string());
}

void reveal_in_explorer(const std::string& target) {
    if (auto scheme = address_scheme(target)) {
        // Only web addresses go to the browser: another scheme could start any registered handler.
        if (*scheme != "http" && *scheme != "https")
            throw Error("refusing to open a " + *scheme + ": address");
        return open_or_fail(target);
    }
    auto abs = existing_absolute(target);
    std::error_code ec;
    auto st = std::filesystem::symlink_status(abs, ec);
    if (st.type() == std::filesystem::file_type::directory) {
        if (show_items(abs)) return;
        return open_or_fail(abs.string());
    }
    open_or_fail(abs.string());
}

}  // namespace halvo::platform
