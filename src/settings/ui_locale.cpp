// User-text language: the cached choice behind a reader-writer lock, the "ui-locale" file and the
// system fallback.
#include "settings/ui_locale.hpp"

#include <shared_mutex>

#include "core/error.hpp"
#include "core/log.hpp"
#include "core/text.hpp"
#include "paths/paths.hpp"
#include "platform/env.hpp"
#include "platform/fs.hpp"

namespace halvo::settings {
namespace {

enum class Choice { undecided, english, portuguese };

std::shared_mutex choice_mu;
Choice cached = Choice::undecided;

Choice of(bool pt) {
    return pt ? Choice::portuguese : Choice::english;
}

}  // namespace

bool is_pt_locale(std::string_view locale) {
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
    return is_pt_locale(first);
}

std::optional<std::string> system_preferred_ui_language() {
    if (auto v = platform::env_non_blank("LANGUAGE")) {
        auto first = text::split(*v, ':').front();
        if (!text::is_blank(first)) return std::string(text::trim(first));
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
        std::shared_lock lk(choice_mu);
        if (cached != Choice::undecided) return cached == Choice::portuguese;
    }
    Choice found;
    if (auto file = read_ui_locale_is_pt()) {
        found = of(*file);
    } else {
        auto sys = system_preferred_ui_language();
        found = of(sys && is_pt_locale(*sys));
    }
    std::unique_lock lk(choice_mu);
    if (cached == Choice::undecided) cached = found;
    return cached == Choice::portuguese;
}

void remember_ui_locale(std::string_view locale) {
    bool pt = is_pt_locale(locale);
    {
        std::unique_lock lk(choice_mu);
        cached = of(pt);
    }
    auto dir = paths::app_data_dir();
    if (!dir) return;
    auto file = *dir / kUiLocaleFile;
    std::error_code ec;
    if (read_ui_locale_is_pt() == pt && std::filesystem::exists(file, ec)) return;
    std::filesystem::create_directories(file.parent_path(), ec);
    try {
        platform::write_file_atomic(file, pt ? "pt-BR\n" : "en\n");
    } catch (const std::exception& e) {
        log::get("halvo_lib::copy")
            ->warn("copy: could not remember the UI language: {}", display_chain(e));
    }
}

void reset_ui_locale_cache() {
    std::unique_lock lk(choice_mu);
    cached = Choice::undecided;
}

}  // namespace halvo::settings
