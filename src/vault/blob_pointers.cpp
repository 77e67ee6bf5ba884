// The blob pointer reader and writer, and the walk of a head tree for committed pointers.
#include "vault/blob_pointers.hpp"

#include <git2.h>
#include <sys/stat.h>

#include <functional>

#include "core/text.hpp"
#include "git/handles.hpp"
#include "platform/fs.hpp"

namespace halvo::vault {
namespace fs = std::filesystem;

std::optional<BlobPointer> read_blob_pointer(std::string_view bytes) {
    if (bytes.size() > kBlobPointerMaxBytes) return std::nullopt;
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < bytes.size()) {
        auto nl = bytes.find('\n', at);
        if (nl == std::string_view::npos) return std::nullopt;  // every line ends in a line feed
        std::string_view line = bytes.substr(at, nl - at);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.emplace_back(line);
        at = nl + 1;
    }
    if (lines.size() != 3 || lines[0] != "kaddis-blob v1") return std::nullopt;
    if (!text::starts_with(lines[1], "sha256 ") || !text::starts_with(lines[2], "size "))
        return std::nullopt;
    std::string sha = lines[1].substr(7);
    if (sha.size() != 64) return std::nullopt;
    for (char c : sha)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
    std::string size_text = lines[2].substr(5);
    if (size_text.empty()) return std::nullopt;
    for (char c : size_text)
        if (c < '0' || c > '9') return std::nullopt;
    auto size = text::parse_u64(size_text);
    if (!size) return std::nullopt;
    return BlobPointer{std::move(sha), *size};
}

std::string blob_pointer_text(const BlobPointer& p) {
    return "kaddis-blob v1\nsha256 " + p.sha256 + "\nsize " + std::to_string(p.size) + "\n";
}

std::optional<BlobPointer> read_blob_pointer_file(const fs::path& full) {
    struct stat st {};
    if (::stat(full.c_str(), &st) != 0) return std::nullopt;
    struct stat lst {};
    if (::lstat(full.c_str(), &lst) != 0 || S_ISLNK(lst.st_mode) || !S_ISREG(st.st_mode))
        return std::nullopt;
    if (static_cast<std::uint64_t>(st.st_size) > kBlobPointerMaxBytes) return std::nullopt;
    try {
        auto bytes = platform::read_file(full);
        if (!bytes) return std::nullopt;
        return read_blob_pointer(*bytes);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

namespace {

using Visit = std::function<void(const char* root, const git_tree_entry*)>;

int walk_cb(const char* root, const git_tree_entry* entry, void* payload) {
    (*static_cast<Visit*>(payload))(root, entry);
    return 0;
}

}  // namespace

std::vector<std::pair<std::string, BlobPointer>> head_blob_pointers(git_repository* repo) {
    std::vector<std::pair<std::string, BlobPointer>> out;
    git::Tree tree;
    {
        git::Object obj;
        if (git_revparse_single(obj.out(), repo, "HEAD^{tree}") != 0) return out;
        tree.reset(reinterpret_cast<git_tree*>(obj.release()));
    }
    Visit visit = [&](const char* root, const git_tree_entry* e) {
        if (git_tree_entry_type(e) != GIT_OBJECT_BLOB) return;
        git::Blob blob;
        if (git_blob_lookup(blob.out(), repo, git_tree_entry_id(e)) != 0) return;
        const auto size = git_blob_rawsize(blob.get());
        if (size > static_cast<git_object_size_t>(kBlobPointerMaxBytes)) return;
        std::string_view bytes(static_cast<const char*>(git_blob_rawcontent(blob.get())),
                               static_cast<std::size_t>(size));
        if (auto p = read_blob_pointer(bytes))
            out.emplace_back(std::string(root) + git_tree_entry_name(e), *p);
    };
    git_tree_walk(tree.get(), GIT_TREEWALK_PRE, walk_cb, &visit);
    return out;
}

}  // namespace halvo::vault
