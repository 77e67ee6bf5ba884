// The folder name that a home project's name proposes inside its storage Space: the slug of the
// name, kept clear of the reserved device names.
#pragma once

#include <string>
#include <string_view>

namespace halvo::home {

// Letters and numbers of the name, lower-cased; each run of other characters between two of them
// becomes one "-". A name without any letter or number gives a new lower-case ULID (a different
// one at every call).
std::string slugify_folder_name(std::string_view name);

// The name with "-1" appended when it is exactly a device name (con, prn, aux, nul, com1-com9,
// lpt1-lpt9); otherwise unchanged. (Also called avoid_reserved_folder_name.)
std::string avoid_reserved_device_name(std::string name);

// avoid_reserved_device_name(slugify_folder_name(name)).
std::string project_folder_slug(std::string_view name);

}  // namespace halvo::home
