// The shell's synchronous inline commands: short work on the event-loop thread, no database and no
// network.
#include "shell_commands/commands.hpp"

#include <fmt/format.h>

#include "context/app_context.hpp"
#include "copy/language.hpp"
#include "core/log.hpp"
#include "dispatch/args.hpp"
#include "dispatch/error_text.hpp"
#include "focus/focus.hpp"
#include "live/live.hpp"
#include "machine/probes.hpp"

namespace halvo::shell_commands::cmd {

using namespace halvo::dispatch;

namespace {

// Line breaks removed, then cut after 512 characters (code points, not bytes).
std::string clean_log_line(const std::string& in) {
    std::string out;
    out.reserve(std::min<std::size_t>(in.size(), 2048));
    std::size_t chars = 0;
    for (std::size_t i = 0; i < in.size();) {
        auto c = static_cast<unsigned char>(in[i]);
        std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        n = std::min(n, in.size() - i);
        if (c == '\r' || c == '\n') {
            ++i;
            continue;
        }
        if (chars == 512) break;
        out.append(in, i, n);
        ++chars;
        i += n;
    }
    return out;
}

std::string json_bool(bool b) {
    return b ? "true" : "false";
}

}  // namespace

std::string greet(Call& c) {
    auto name = json_field<std::string>(c, "name");
    return json_string(fmt::format("Hello, {}! You've been greeted from Halvo!", name));
}

std::string ui_set_focus(Call& c) {
    auto snapshot = json_field<focus::FocusSnapshot>(c, "snapshot");
    auto store = c.context().focus.need(c);
    store->set(c.window_label(), std::move(snapshot));
    return kJsonNull;
}

std::string set_ui_locale(Call& c) {
    auto locale = json_field<std::string>(c, "locale");
    copy::remember_ui_locale(locale);
    return kJsonNull;
}

std::string webview_log(Call& c) {
    auto level = json_field<std::string>(c, "level");
    auto message = json_field<std::string>(c, "message");
    auto source = json_field<std::optional<std::string>>(c, "source");
    auto logger = log::get(source && *source == "js" ? "webview_js" : "webview_csp");
    logger->log(level == "error" ? spdlog::level::err : spdlog::level::warn, "[{}] {}",
                c.window_label(), clean_log_line(message));
    return kJsonNull;
}

std::string circle_log_audio(Call& c) {
    auto line = json_field<std::string>(c, "line");
    log::get("halvo_lib")->info("circle-audio: {}", clean_log_line(line));
    return kJsonNull;
}

std::string session_expired(Call&) {
    return json_bool(live::session_expired());
}

// What this build can do: dictation and meetings are not built yet, so the front end must not
// offer them.
std::string voice_platform_support(Call&) {
    return R"({"dictation":false,"meetings":false})";
}

std::string system_git_available(Call&) {
    return json_bool(machine::find_system_git());
}

std::string system_node_available(Call&) {
    return json_bool(machine::find_in_path("node").has_value());
}

std::string presence_list(Call&) {
    auto snapshot = live::presence_list_snapshot();
    if (!snapshot) return kJsonNull;
    return json_text(nlohmann::json(std::move(*snapshot)));
}

std::string circle_active(Call&) {
    return rec::write(live::active_circles_snapshot());
}

std::string meetings_notify_hold(Call&) {
    live::meeting_notice_generation().fetch_add(1);
    return kJsonNull;
}

std::string install_dir_path(Call&) {
    return json_string(machine::install_dir_of_exe());
}

std::string install_dir_is_writable(Call&) {
    return json_bool(machine::probe_install_dir_writable());
}

std::string update_nudge(Call&) {
    return rec::write(live::current_update_nudge());
}

}  // namespace halvo::shell_commands::cmd
