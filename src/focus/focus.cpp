// FocusStore, the snapshot's JSON form, section scoping and the focus context text.
#include "focus/focus.hpp"

#include <mutex>

#include <fmt/format.h>

#include "core/text.hpp"

namespace halvo::focus {

namespace {

bool given(const std::optional<std::string>& v) {
    return v && !v->empty();
}

// The first n characters (code points) of s.
std::string first_chars(const std::string& s, std::size_t n) {
    std::size_t i = 0, count = 0;
    while (i < s.size() && count < n) {
        auto c = static_cast<unsigned char>(s[i]);
        i += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        ++count;
    }
    return s.substr(0, std::min(i, s.size()));
}

}  // namespace

void FocusStore::set(const std::string& window_label, FocusSnapshot snapshot) {
    std::unique_lock lk(mu_);
    by_window_.insert_or_assign(window_label, std::move(snapshot));
}

std::optional<FocusSnapshot> FocusStore::get(const std::string& window_label) const {
    std::shared_lock lk(mu_);
    auto it = by_window_.find(window_label);
    if (it == by_window_.end()) return std::nullopt;
    return it->second;
}

std::map<std::string, FocusSnapshot> FocusStore::all() const {
    std::shared_lock lk(mu_);
    return by_window_;
}

FocusSnapshot scoped_focus(const FocusSnapshot& in) {
    FocusSnapshot s = in;
    auto clear_doc = [&] {
        s.doc_rel_path.reset();
        s.doc_title.reset();
        s.doc_mode.reset();
        s.collection_rel_path.reset();
    };
    if (s.section == "wiki") {
        s.channel_id.reset();
        s.email_thread_id.reset();
        s.calendar_event_id.reset();
    } else if (s.section == "home") {
        clear_doc();
        s.breadcrumb.reset();
        s.email_thread_id.reset();
        s.calendar_event_id.reset();
    } else if (s.section == "email") {
        clear_doc();
        s.breadcrumb.reset();
        s.channel_id.reset();
        s.calendar_event_id.reset();
    } else if (s.section == "calendar") {
        clear_doc();
        s.channel_id.reset();
        s.email_thread_id.reset();
    }
    return s;
}

std::optional<std::string> focus_context_text(const FocusSnapshot& in) {
    FocusSnapshot s = scoped_focus(in);
    std::vector<std::string> lines;
    if (!s.section.empty()) lines.push_back("- section: " + s.section);
    if (given(s.doc_rel_path)) {
        std::vector<std::string> details;
        if (given(s.doc_title)) details.push_back("\"" + *s.doc_title + "\"");
        if (given(s.doc_mode)) details.push_back("mode: " + *s.doc_mode);
        if (details.empty())
            lines.push_back("- doc: " + *s.doc_rel_path);
        else
            lines.push_back(
                fmt::format("- doc: {} ({})", *s.doc_rel_path, text::join(details, ", ")));
    }
    const std::pair<const char*, const std::optional<std::string>*> labelled[] = {
        {"collection", &s.collection_rel_path}, {"channel", &s.channel_id},
        {"email thread", &s.email_thread_id},   {"calendar event", &s.calendar_event_id},
        {"breadcrumb", &s.breadcrumb},
    };
    for (const auto& [label, value] : labelled)
        if (given(*value)) lines.push_back(fmt::format("- {}: {}", label, **value));
    if (s.selection && !text::is_blank(*s.selection))
        lines.push_back("- selection: \"" + first_chars(*s.selection, 500) + "\"");
    if (lines.empty()) return std::nullopt;
    return "[Kaddis context] What the user currently has on screen:\n" + text::join(lines, "\n");
}

std::optional<std::string> main_window_focus_text(const FocusStore& store) {
    auto snap = store.get("main");
    if (!snap) return std::nullopt;
    return focus_context_text(*snap);
}

}  // namespace halvo::focus
