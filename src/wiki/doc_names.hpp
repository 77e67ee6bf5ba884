// Names the document store makes: safe file and folder names from titles, content digests, the
// free-name search for a document file, and the document type slug rule.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace halvo::wiki {

// At most this many names are tried before a free-name search gives up.
inline constexpr int kFreeNameAttempts = 64;

// `safe_folder_name`: the slug of the name (letters and digits lower-cased, other runs one "-"; a
// lower-case ULID when nothing is left), cut to 80 characters at a word end, "-1" after a Windows
// device name. Never fails.
std::string safe_folder_name(std::string_view name);

// `sha256_hex`: the SHA-256 digest of the bytes as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view bytes);
// `hex_encode`: appends two lower-case hexadecimal digits per byte.
void hex_encode(std::string_view bytes, std::string& out);

// `fit_file_name` (also fit_name_in_folder): the name with the suffix before its extension, its
// stem cut so that the folder, "/" and the name stay within the path budgets.
std::string fit_file_name(std::string_view folder, std::string_view name, std::string_view suffix);

// "-" and the last four characters of a new ULID, lower-cased (also record_name_suffix).
std::string random_name_suffix();

// The first path in `folder` for `name` under which `taken` finds nothing: the fitted name, then
// names with a random suffix before the extension (`suffixed_candidate`). A path for which
// `is_self` holds counts as free (a file whose new name leads back to itself). Bounded: after
// kFreeNameAttempts it fails with "no free file name for {name} in {folder}".
std::string free_doc_path(std::string_view folder, std::string_view name,
                          const std::function<bool(const std::string&)>& taken,
                          const std::function<bool(const std::string&)>& is_self = {});

// Whether something (file, folder or link) lies at the path, without following a link.
bool exists_no_follow(const std::filesystem::path& path);

// `is_valid_type_slug`: 1 to 64 bytes of a-z, 0-9 and "-".
bool is_valid_type_slug(std::string_view slug);

}  // namespace halvo::wiki
