// The link guard for paths inside a Space folder: where on the way from the folder a symbolic link
// stands, the refusal it leads to (`SpacePathError`), and the `/`-separated relative text of a
// path.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "core/error.hpp"

namespace halvo::blobs {

// `SpacePathError`: carried as the payload of the halvo::Error whose display text it gives.
struct SpacePathError {
    enum class Kind { outside_root, link };
    Kind kind = Kind::outside_root;
    std::filesystem::path abs;  // outside_root: the path under test
    std::string rel;            // link: the first link on the way, relative to the Space folder

    // "{abs} is outside the Space folder", or "{rel} is a shortcut on this computer, ..." (in
    // Brazilian Portuguese when the user interface speaks it).
    std::string display() const;
    // "OutsideRoot { abs: ... }" / "Link { rel: ... }"
    std::string debug() const;
};
Error make_space_path_error(SpacePathError e);
// The refusal inside an error value, when it carries one.
const SpacePathError* space_path_error(const std::exception& e);

struct NoLink {};
struct FinalIsLink {};
struct InnerLink {
    std::string rel;
};
struct NotBelowRoot {
    std::filesystem::path path;
};
using LinkAnswer = std::variant<NoLink, FinalIsLink, InnerLink, NotBelowRoot>;

// `find_link_on_path`: walks the components of `path` below `root` without following links; the
// first link found, or NoLink when a component does not exist yet. The root is never examined.
LinkAnswer find_link_on_path(const std::filesystem::path& root, const std::filesystem::path& path);

// `check_space_path`: throws the SpacePathError for a path outside `space` or through a link.
void check_space_path(const std::filesystem::path& space, const std::filesystem::path& path);

// `rel_slash_path`: `path` relative to `root` with `/` separators (the path itself when it is not
// below the root; the empty text for the root).
std::string rel_slash_path(const std::filesystem::path& root, const std::filesystem::path& path);

}  // namespace halvo::blobs
