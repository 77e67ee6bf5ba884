// Deep-link facility and parked deep links.
#include "instance/deep_link.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "context/app_context.hpp"
#include "core/log.hpp"
#include "core/text.hpp"
#include "paths/paths.hpp"
#include "platform/fs.hpp"

namespace halvo::instance {

std::optional<std::string> deep_link_url(std::string_view arg,
                                         const std::vector<std::string>& schemes) {
    // Leading and trailing C0 controls and spaces are not part of a URL.
    while (!arg.empty() && static_cast<unsigned char>(arg.front()) <= 0x20) arg.remove_prefix(1);
    while (!arg.empty() && static_cast<unsigned char>(arg.back()) <= 0x20) arg.remove_suffix(1);
    auto colon = arg.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    auto scheme = text::ascii_lower(arg.substr(0, colon));
    if (!(scheme[0] >= 'a' && scheme[0] <= 'z')) return std::nullopt;
    for (char c : scheme)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))
            return std::nullopt;
    for (char c : arg)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return std::nullopt;
    bool ours = false;
    for (auto& s : schemes) ours = ours || text::ascii_lower(s) == scheme;
    if (!ours) return std::nullopt;
    return scheme + std::string(arg.substr(colon));
}

bool DeepLinks::handle_args(const shell::AppHandle& app, const std::vector<std::string>& args) {
    if (args.size() != 2) return false;
    auto url = deep_link_url(args[1], schemes_);
    if (!url) return false;
    {
        std::lock_guard lk(mu_);
        current_ = *url;
    }
    app.emit(kDeepLinkEvent, nlohmann::json::array({*url}).dump());
    return true;
}

std::optional<std::string> DeepLinks::current() const {
    std::lock_guard lk(mu_);
    return current_;
}

std::shared_ptr<DeepLinks> ensure_deep_links(const shell::AppHandle& app) {
    auto* ctx = context::of(app);
    // An application built without a context keeps no links between calls.
    if (!ctx) return std::make_shared<DeepLinks>();
    return ctx->deep_links.set_if_unset(std::make_shared<DeepLinks>());
}

void park_deeplink(const std::filesystem::path& file, std::uint64_t stamp,
                   const std::vector<std::string>& args) {
    std::string content = std::to_string(stamp);
    for (auto& a : args) content += "\n" + a;
    platform::write_file_atomic(file, content, platform::WriteOptions{.mode = 0600});
}

std::optional<std::vector<std::string>> read_parked_deeplink(std::string_view content,
                                                             std::optional<std::uint64_t> now) {
    auto nl = content.find('\n');
    auto first = content.substr(0, nl);
    if (!first.empty() && first.back() == '\r') first.remove_suffix(1);
    auto stamp = text::parse_u64(text::trim(first));
    if (!stamp) return std::nullopt;
    if (now) {
        std::uint64_t age = *now > *stamp ? *now - *stamp : 0;
        if (age >= kParkedMaxAgeSeconds) return std::nullopt;
    }
    std::vector<std::string> lines;
    if (nl != std::string_view::npos) {
        auto rest = content.substr(nl + 1);
        while (!rest.empty()) {
            auto end = rest.find('\n');
            auto line = rest.substr(0, end);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            lines.emplace_back(line);
            if (end == std::string_view::npos) break;
            rest.remove_prefix(end + 1);
        }
    }
    if (lines.empty()) return std::nullopt;
    return lines;
}

std::optional<std::uint64_t> unix_now_seconds() {
    auto secs = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::system_clock::now().time_since_epoch());
    if (secs.count() < 0) return std::nullopt;
    return static_cast<std::uint64_t>(secs.count());
}

void deliver_parked_deeplink_from(const shell::AppHandle& app, const std::filesystem::path& file,
                                  std::optional<std::uint64_t> now) {
    auto content = platform::read_file(file);
    if (!content) return;
    std::error_code ec;
    if (!text::is_valid_utf8(*content) || !read_parked_deeplink(*content, std::nullopt)) {
        // Damaged, not merely old: said once, and kept beside for whoever looks into it (moved,
        // so it is neither read again at every start nor overwritten by the next parked link).
        auto aside = file;
        aside += ".damaged-" + std::to_string(now.value_or(0));
        std::filesystem::rename(file, aside, ec);
        log::get("halvo_lib::deep_link")
            ->warn("the parked deep link {} is damaged; {}", file.string(),
                   ec ? "it could not be moved aside (" + ec.message() + ")"
                      : "kept it as " + aside.string());
        return;
    }
    std::filesystem::remove(file, ec);
    auto args = read_parked_deeplink(*content, now);
    if (!args) return;
    std::fputs(
        "halvo: delivering a deep link a secondary launch parked while this process booted\n",
        stderr);
    std::fflush(stderr);
    ensure_deep_links(app)->handle_args(app, *args);
}

void deliver_parked_deeplink(const shell::AppHandle& app) {
    deliver_parked_deeplink_from(app, paths::app_data_dir_or_die() / kParkedDeepLinkFile,
                                 unix_now_seconds());
}

}  // namespace halvo::instance
