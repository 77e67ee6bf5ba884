// The cached user-text language and the `ui-locale` file that remembers it.
#include "copy/language.hpp"

#include <filesystem>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>

#include "core/error.hpp"
#include "core/log.hpp"
#include "core/text.hpp"
#include "paths/paths.hpp"
#include "platform/env.hpp"
#include "platform/fs.hpp"

namespace halvo::copy {

namespace {

std::shared_mutex cache_mu;
std::optional<bool> cached;

// "pt-BR" or "en" as written by remember_ui_locale; anything else gives no choice.
std::optional<bool> remembered_choice() {
    auto dir = paths::app_data_dir();
    if (!dir) return std::nullopt;
    auto text_in = platform::read_file(*dir / "ui-locale");
    if (!text_in) return std::nullopt;
    auto t = text::trim(*text_in);
    if (t.empty()) return std::nullopt;
    return locale_is_portuguese(t);
}

bool system_locale_is_portuguese() {
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (auto v = platform::env_non_blank(var)) return locale_is_portuguese(*v);
    return false;
}

}  // namespace

bool locale_is_portuguese(std::string_view locale) {
    return text::starts_with(text::to_lower(text::trim(locale)), "pt");
}

bool ui_speaks_portuguese() {
    {
        std::shared_lock lk(cache_mu);
        if (cached) return *cached;
    }
    bool pt = remembered_choice().value_or(system_locale_is_portuguese());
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
    const std::string word = pt ? "pt-BR" : "en";
    auto file = *dir / "ui-locale";
    if (auto existing = platform::read_file(file); existing && text::trim(*existing) == word)
        return;
    try {
        std::filesystem::create_directories(*dir);
        platform::write_file_atomic(file, word);
    } catch (const std::exception& e) {
        log::get("halvo_lib::copy")
            ->warn("copy: could not remember the UI language: {}", halvo::display_chain(e));
    }
}

void reset_ui_language_cache() {
    std::unique_lock lk(cache_mu);
    cached.reset();
}

}  // namespace halvo::copy
