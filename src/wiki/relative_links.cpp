// Relative link rewriting of moved Markdown: line walk with front matter and backtick fences, the
// three ways a target is resolved to a Space file, and the guarded write-back of the document.
#include "wiki/relative_links.hpp"

#include <re2/re2.h>
#include <sys/stat.h>

#include <vector>

#include "core/error.hpp"
#include "core/text.hpp"
#include "wiki/doc_write.hpp"

namespace halvo::wiki {
namespace {

// RE2's \s is ASCII only; targets end at any Unicode white space, as in the rest of the editor.
#define HALVO_WS "\\s\\x0B\\x{85}\\p{Z}"

const RE2& compiled(const char* label, const char* pattern) {
    // Patterns are constants: a failure here is a programming error, named by its label.
    auto* re = new RE2(pattern);
    if (!re->ok()) throw Error(std::string(label) + ": " + re->error());
    return *re;
}

const RE2& inline_link() {
    static const RE2& re =
        compiled("inline link regex", "(!?)\\[([^\\]]*)\\]\\(([^)" HALVO_WS "]+)\\)");
    return re;
}
const RE2& attachment_href() {
    static const RE2& re =
        compiled("attachment href regex",
                 "(?i)^(?:\\.\\./)*attachments/[^)" HALVO_WS
                 "]+\\.(?:mp3|wav|m4a|ogg|mp4|webm|mov|pdf|txt|csv|json|zip|docx?|xlsx?|pptx?)$");
    return re;
}
const RE2& url_scheme() {
    static const RE2& re = compiled("url scheme regex", "^[A-Za-z][A-Za-z0-9+.-]*:");
    return re;
}

std::vector<std::string_view> pieces(std::string_view s) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (start <= s.size()) {
        auto slash = s.find('/', start);
        if (slash == std::string_view::npos) slash = s.size();
        if (slash > start) out.push_back(s.substr(start, slash - start));
        start = slash + 1;
    }
    return out;
}

std::string folder_of(std::string_view path) {
    auto slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash));
}

bool regular_file_at(const std::filesystem::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The new target of one candidate link, or nothing when it stays as written.
std::optional<std::string> new_target(std::string_view target,
                                      const std::filesystem::path& space_folder,
                                      std::string_view moved_root, std::string_view old_folder,
                                      std::string_view new_folder) {
    const std::string root_prefix = std::string(moved_root) + "/";
    auto exists = [&](const std::optional<std::string>& rel) {
        return rel && !rel->empty() && regular_file_at(space_folder / *rel);
    };
    std::optional<std::string> found;
    auto from_old = resolve_link_target(old_folder, target);
    if (exists(from_old)) {
        // The file moved along with the document: the link still holds.
        if (*from_old == moved_root || text::starts_with(*from_old, root_prefix))
            return std::nullopt;
        found = from_old;
    }
    if (!found) {
        auto from_root = resolve_link_target("", target);
        if (exists(from_root)) found = from_root;
    }
    if (!found && text::starts_with(target, "../")) {
        std::string_view rest = target;
        while (text::starts_with(rest, "../")) rest.remove_prefix(3);
        auto climbed = resolve_link_target("", rest);
        if (exists(climbed)) found = climbed;
    }
    if (!found) return std::nullopt;
    auto rewritten = relative_link_path(*found, new_folder);
    if (rewritten == target) return std::nullopt;
    return rewritten;
}

}  // namespace

std::optional<std::string> resolve_link_target(std::string_view base_folder,
                                               std::string_view target) {
    std::vector<std::string_view> stack = pieces(base_folder);
    std::size_t start = 0;
    while (start <= target.size()) {
        auto slash = target.find('/', start);
        if (slash == std::string_view::npos) slash = target.size();
        auto piece = target.substr(start, slash - start);
        start = slash + 1;
        if (piece.empty() || piece == ".") continue;
        if (piece == "..") {
            if (stack.empty()) return std::nullopt;
            stack.pop_back();
        } else {
            stack.push_back(piece);
        }
    }
    std::string out;
    for (auto p : stack) {
        if (!out.empty()) out += '/';
        out += p;
    }
    return out;
}

std::string relative_link_path(std::string_view file_path, std::string_view folder) {
    auto file = pieces(file_path);
    auto dir = pieces(folder);
    std::size_t shared = 0;
    while (shared < dir.size() && shared + 1 < file.size() && dir[shared] == file[shared]) ++shared;
    std::string out;
    for (std::size_t i = shared; i < dir.size(); ++i) out += "../";
    for (std::size_t i = shared; i < file.size(); ++i) {
        if (i > shared) out += '/';
        out += file[i];
    }
    return out;
}

std::string rewrite_relative_links(const std::string& text,
                                   const std::filesystem::path& space_folder,
                                   std::string_view moved_root, std::string_view old_folder,
                                   std::string_view new_folder) {
    std::vector<std::string_view> lines;
    std::string_view all = text;
    std::size_t start = 0;
    while (start < all.size()) {
        auto nl = all.find('\n', start);
        std::string_view line =
            all.substr(start, (nl == std::string_view::npos ? all.size() : nl) - start);
        if (nl != std::string_view::npos && !line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }

    bool changed = false;
    bool in_front = false, front_closed = false, in_code = false;
    std::vector<std::string> out;
    out.reserve(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string_view line = lines[i];
        if (i == 0 && text::trim_end(line) == "---") {
            in_front = true;
            out.emplace_back(line);
            continue;
        }
        if (in_front) {
            if (text::trim_end(line) == "---") {
                in_front = false;
                front_closed = true;
            }
            out.emplace_back(line);
            continue;
        }
        if (text::starts_with(text::trim_start(line), "```")) {
            in_code = !in_code;
            out.emplace_back(line);
            continue;
        }
        if (in_code) {
            out.emplace_back(line);
            continue;
        }
        std::string rewritten;
        re2::StringPiece input(line.data(), line.size());
        re2::StringPiece bang, label, target;
        const char* copied = line.data();
        while (RE2::FindAndConsume(&input, inline_link(), &bang, &label, &target)) {
            // The match begins at "!" or "[" just before the label.
            const char* match_start = label.data() - 1 - bang.size();
            std::string_view tgt(target.data(), target.size());
            const bool image = !bang.empty();
            bool candidate;
            if (image)
                candidate =
                    !text::starts_with(tgt, "#") && !text::starts_with(tgt, "/") &&
                    !RE2::PartialMatch(re2::StringPiece(tgt.data(), tgt.size()), url_scheme());
            else
                candidate =
                    !label.empty() &&
                    RE2::FullMatch(re2::StringPiece(tgt.data(), tgt.size()), attachment_href());
            if (!candidate) continue;
            auto replacement = new_target(tgt, space_folder, moved_root, old_folder, new_folder);
            if (!replacement) continue;
            rewritten.append(copied, match_start);
            rewritten += image ? "![" : "[";
            rewritten.append(label.data(), label.size());
            rewritten += "](";
            rewritten += *replacement;
            rewritten += ')';
            copied = input.data();
            changed = true;
        }
        rewritten.append(copied, line.data() + line.size());
        out.push_back(std::move(rewritten));
    }
    // A front matter that never closes keeps the whole text as it was.
    if (in_front && !front_closed) return text;
    if (!changed) return text;
    std::string result;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (i) result += '\n';
        result += out[i];
    }
    if (!text.empty() && text.back() == '\n') result += '\n';
    return result;
}

void land_rewritten_doc(const SpaceContext& ctx, const std::string& rel, const std::string& before,
                        const std::string& after) {
    replace_space_text(ctx, rel, after, before);
}

void rewrite_moved_doc_links(const DocServices& svc, const db::Pool& pool, const SpaceContext& ctx,
                             const identity::LocalUser& person, std::string_view moved_root,
                             const std::string& old_path, const std::string& new_path) {
    if (!text::ends_with(new_path, ".md")) return;
    const std::string old_folder = folder_of(old_path);
    const std::string new_folder = folder_of(new_path);
    if (old_folder == new_folder) return;
    std::string before;
    try {
        before = read_space_text(ctx, new_path);
    } catch (const Error&) {
        return;
    }
    const std::string after =
        rewrite_relative_links(before, ctx.folder, moved_root, old_folder, new_folder);
    if (after == before) return;
    land_rewritten_doc(ctx, new_path, before, after);
    (void)index_written(svc, pool, ctx, person, new_path);
}

}  // namespace halvo::wiki
