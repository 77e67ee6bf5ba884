// Safe names from titles (slug, 80-character word cut, device names), digests, the bounded
// free-name search with random suffixes, and the type slug rule.
#include "wiki/doc_names.hpp"

#include <sys/stat.h>

#include "core/error.hpp"
#include "core/hash.hpp"
#include "core/ids.hpp"
#include "core/text.hpp"
#include "home/folder_names.hpp"
#include "wiki/tree_paths.hpp"

namespace halvo::wiki {

namespace {

constexpr std::size_t kSafeNameChars = 80;

// Byte offset of the character after the first `n` characters; npos when the text is shorter.
std::size_t offset_after_chars(std::string_view s, std::size_t n) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;
        if (count == n) return i;
        ++count;
    }
    return std::string_view::npos;
}

}  // namespace

std::string safe_folder_name(std::string_view name) {
    std::string slug = home::slugify_folder_name(name);
    const std::size_t cut = offset_after_chars(slug, kSafeNameChars);
    if (cut != std::string::npos) {
        const bool at_word_end = slug[cut] == '-';
        slug.resize(cut);
        if (!at_word_end) {
            auto hyphen = slug.rfind('-');
            if (hyphen != std::string::npos) slug.resize(hyphen);
        }
        while (!slug.empty() && slug.back() == '-') slug.pop_back();
    }
    return home::avoid_reserved_device_name(std::move(slug));
}

std::string sha256_hex(std::string_view bytes) {
    return hash::sha256_hex(bytes);
}

void hex_encode(std::string_view bytes, std::string& out) {
    out += text::hex_lower(bytes.data(), bytes.size());
}

std::string fit_file_name(std::string_view folder, std::string_view name, std::string_view suffix) {
    while (!folder.empty() && folder.back() == '/') folder.remove_suffix(1);
    while (!folder.empty() && folder.front() == '/') folder.remove_prefix(1);
    return compose_fitted_name(folder, name, suffix);
}

std::string random_name_suffix() {
    auto ulid = text::ascii_lower(Ulid::generate().str());
    return "-" + ulid.substr(ulid.size() - 4);
}

std::string free_doc_path(std::string_view folder, std::string_view name,
                          const std::function<bool(const std::string&)>& taken,
                          const std::function<bool(const std::string&)>& is_self) {
    auto join = [&](const std::string& file) {
        std::string_view f = folder;
        while (!f.empty() && f.back() == '/') f.remove_suffix(1);
        return f.empty() ? file : std::string(f) + "/" + file;
    };
    std::string candidate = join(fit_file_name(folder, name, ""));
    for (int attempt = 0; attempt < kFreeNameAttempts; ++attempt) {
        if ((is_self && is_self(candidate)) || !taken(candidate)) return candidate;
        // Each attempt starts again from the plain name, so suffixes never pile up.
        candidate = join(fit_file_name(folder, name, random_name_suffix()));
    }
    throw Error("no free file name for " + std::string(name) + " in " + text::debug_quoted(folder));
}

bool exists_no_follow(const std::filesystem::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

bool is_valid_type_slug(std::string_view slug) {
    if (slug.empty() || slug.size() > 64) return false;
    for (char c : slug)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
    return true;
}

}  // namespace halvo::wiki
