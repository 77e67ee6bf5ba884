// The link guard: a component-wise walk with lstat, so that a link placed anywhere on the way (also
// one that appears between two checks of one operation) is seen before bytes are placed.
#include "blobs/space_path.hpp"

#include <sys/stat.h>

#include "db/recovery.hpp"

namespace halvo::blobs {
namespace fs = std::filesystem;

std::string SpacePathError::display() const {
    if (kind == Kind::outside_root) return abs.string() + " is outside the Space folder";
    // The application's one language probe (ui_speaks_portuguese) is installed into db at start-up.
    if (db::recovery_speaks_portuguese())
        return rel +
               " é um atalho neste computador, não um arquivo ou pasta. Remova o atalho e tente de "
               "novo.";
    return rel +
           " is a shortcut on this computer, not a file or folder. Remove the shortcut and try "
           "again.";
}

std::string SpacePathError::debug() const {
    if (kind == Kind::outside_root) return "OutsideRoot { abs: \"" + abs.string() + "\" }";
    return "Link { rel: \"" + rel + "\" }";
}

Error make_space_path_error(SpacePathError e) {
    auto text = e.display();
    return Error(std::move(text)).with_payload(std::move(e));
}

const SpacePathError* space_path_error(const std::exception& e) {
    auto* err = dynamic_cast<const Error*>(&e);
    return err ? err->payload<SpacePathError>() : nullptr;
}

namespace {
// The components of `path` below `root`, or nothing when it is not strictly below it.
std::optional<std::vector<fs::path>> components_below(const fs::path& root, const fs::path& path) {
    auto r = root.begin(), p = path.begin();
    for (; r != root.end(); ++r, ++p) {
        if (r->empty() && std::next(r) == root.end()) break;  // a trailing separator
        if (p == path.end() || *r != *p) return std::nullopt;
    }
    std::vector<fs::path> rest;
    for (; p != path.end(); ++p) {
        if (p->empty()) continue;
        if (*p == "." || *p == ".." || p->has_root_name() || p->has_root_directory())
            return std::nullopt;
        rest.push_back(*p);
    }
    if (rest.empty()) return std::nullopt;
    return rest;
}
}  // namespace

LinkAnswer find_link_on_path(const fs::path& root, const fs::path& path) {
    auto rest = components_below(root, path);
    if (!rest) return NotBelowRoot{path};
    fs::path prefix = root;
    std::string rel;
    for (std::size_t i = 0; i < rest->size(); ++i) {
        prefix /= (*rest)[i];
        rel += (i ? "/" : "") + (*rest)[i].string();
        struct stat st {};
        if (::lstat(prefix.c_str(), &st) != 0) return NoLink{};
        if (S_ISLNK(st.st_mode)) {
            if (i + 1 == rest->size()) return FinalIsLink{};
            return InnerLink{rel};
        }
    }
    return NoLink{};
}

void check_space_path(const fs::path& space, const fs::path& path) {
    auto answer = find_link_on_path(space, path);
    if (std::holds_alternative<NoLink>(answer)) return;
    SpacePathError e;
    if (std::holds_alternative<FinalIsLink>(answer)) {
        e.kind = SpacePathError::Kind::link;
        e.rel = rel_slash_path(space, path);
    } else if (auto* inner = std::get_if<InnerLink>(&answer)) {
        e.kind = SpacePathError::Kind::link;
        e.rel = inner->rel;
    } else {
        e.abs = path;
    }
    throw make_space_path_error(std::move(e));
}

std::string rel_slash_path(const fs::path& root, const fs::path& path) {
    auto rel = path.lexically_relative(root);
    std::string text =
        (rel.empty() || *rel.begin() == "..") ? path.generic_string() : rel.generic_string();
    if (text == ".") return "";
    for (auto& c : text)
        if (c == '\\') c = '/';
    return text;
}

}  // namespace halvo::blobs
