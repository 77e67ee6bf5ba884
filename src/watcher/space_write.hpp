// The guarded landing of whole new bytes at a path inside a Space folder (`write_space_file`), its
// refusal `SpacePathError`, and the walk that finds a symbolic link between a Space folder and a
// file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "platform/fs_guarded.hpp"

namespace halvo::watcher {

// What `find_link_on_way` met between the Space folder and the full path.
struct LinkWalk {
    enum class Kind { Outside, NoLink, FolderLink, FileLink };
    Kind kind = Kind::NoLink;
    // The Space-relative text ("/"-separated) of the link found (FolderLink, FileLink).
    std::string rel;
};

// Walks from `space` down to `full` reading each prefix without following links. Outside: `space`
// is not a leading part of `full`, the rest is empty, or the rest holds "." / ".." / a root. A
// prefix that cannot be read (it does not exist yet) stops the walk with NoLink.
LinkWalk find_link_on_way(const std::filesystem::path& space, const std::filesystem::path& full);

// `full` with `space` removed from its front when it is there (the whole path otherwise), as text
// with every "\" turned to "/".
std::string space_rel_text(const std::filesystem::path& space, const std::filesystem::path& full);

// The refusal of a target outside the Space folder or reached through a link. Its display text is
// "{} is outside the Space folder", or the link's Space-relative path, one space and the message in
// the user's language.
class SpacePathError : public Error {
  public:
    enum class Kind { OutsideRoot, Link };
    static SpacePathError outside_root(const std::filesystem::path& abs);
    static SpacePathError link(std::string rel);
    Kind kind() const { return kind_; }
    const std::filesystem::path& abs() const { return abs_; }
    const std::string& rel() const { return rel_; }

  private:
    SpacePathError(Kind kind, std::string message) : Error(std::move(message)), kind_(kind) {}
    Kind kind_;
    std::filesystem::path abs_;
    std::string rel_;
};

// The user text of a link refusal: "{rel} " followed by the message in the interface language.
std::string link_refusal_text(std::string_view rel);

// The SpacePathError of a walk that found something (none for NoLink).
std::optional<SpacePathError> refusal_of(const LinkWalk& walk, const std::filesystem::path& full);

// `write_space_file`: lands `bytes` at `full` inside `space` through a temporary file
// ".kaddis-write-{pid}-{counter}.tmp" beside it and one rename over the target
// (platform::write_file_beneath: folders created and opened below the Space folder without
// following any link, fsync, the old or the new file whole after a crash). A link met on the way
// before writing is refused with SpacePathError. Other failures throw the errors of
// `write_file_beneath`. (Also known as the sync engine's landing write; the document store's
// guarded write is the overload with options: create-only, expected bytes under the path's lock.)
void write_space_file(const std::filesystem::path& space, const std::filesystem::path& full,
                      std::string_view bytes);
platform::GuardedWriteResult write_space_file(const std::filesystem::path& space,
                                              const std::filesystem::path& full,
                                              std::string_view bytes,
                                              const platform::GuardedWrite& opt);

// The next value of the process-wide temporary-name counter (the sync engine's landing draws its
// names from it too) and the temporary name it gives.
std::uint64_t next_temp_counter();
std::string temp_write_name(std::uint64_t counter);

}  // namespace halvo::watcher
