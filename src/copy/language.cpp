// The cached user-text language (three states behind a reader-writer lock) and the `ui-locale`
// file that remembers it. File and system reads run outside the lock; the first value stored wins.
#include "copy/language.hpp"

#include <filesystem>
#include <shared_mutex>

#include "core/error.hpp"
#include "core/log.hpp"
#include "core/text.hpp"
#include "paths/paths.hpp"
#include "platform/env.hpp"
#include "platform/fs.hpp"

namespace halvo::copy {
namespace {

std::shared_mutex cache_mu;
std::optional<bool> cached;  // nothing: undecided

}  // namespace

bool locale_is_portuguese(std::string_view locale) {
    auto t = text::ascii_lower(text::trim(locale));
    return t.size() >= 2 && t[0] == 'p' && t[1] == 't';
}

std::optional<bool> read_ui_locale_is_pt() {
    auto dir = paths::app_data_dir();
    if (!dir) return std::nullopt;
    auto content = platform::read_file(*dir / kUiLocaleFile);
    if (!content || !text::is_valid_utf8(*content)) return std::nullopt;
    std::string_view first(*content);
    first = first.substr(0, first.find('\n'));
    if (!first.empty() && first.back() == '\r') first.remove_suffix(1);
    first = text::trim(first);
    if (first.empty()) return std::nullopt;
    return locale_is_portuguese(first);
}

std::optional<std::string> system_preferred_ui_language() {
    if (auto v = platform::env_non_blank("LANGUAGE")) {
        // The parts must outlive the trimmed view of the first one.
        const auto parts = text::split(*v, ':');
        auto first = text::trim(parts.front());
        if (!first.empty()) return std::string(first);
    }
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (auto v = platform::env_non_blank(name)) {
            auto t = std::string(text::trim(*v));
            if (t == "C" || t == "POSIX" || text::starts_with(t, "C.")) return std::nullopt;
            return t;
        }
    }
    return std::nullopt;
}

bool ui_speaks_portuguese() {
    {
        std::shared_lock lk(cache_mu);
        if (cached) return *cached;
    }
    bool pt;
    if (auto file = read_ui_locale_is_pt()) {
        pt = *file;
    } else {
        auto sys = system_preferred_ui_language();
        pt = sys && locale_is_portuguese(*sys);
    }
    std::unique_lock lk(cache_mu);
    if (!cached) cached = pt;
    return *cached;
}

void remember_ui_locale(std::string_view locale) {
    bool pt = locale_is_portuguese(locale);
    {
        std::unique_lock lk(cache_mu);
        cached = pt;
    }
    auto dir = paths::app_data_dir();
    if (!dir) return;
    auto file = *dir / kUiLocaleFile;
    std::error_code ec;
    if (read_ui_locale_is_pt() == pt && std::filesystem::exists(file, ec)) return;
    std::filesystem::create_directories(*dir, ec);
    try {
        platform::write_file_atomic(file, pt ? "pt-BR\n" : "en\n");
    } catch (const std::exception& e) {
        log::get("halvo_lib::copy")
            ->warn("copy: could not remember the UI language: {}", display_chain(e));
    }
}

void reset_ui_language_cache() {
    std::unique_lock lk(cache_mu);
    cached.reset();
}

}  // namespace halvo::copy
