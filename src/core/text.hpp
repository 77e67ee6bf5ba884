// Text helpers shared by every module: Unicode white-space trims, UTF-8 checks, NFC and the full
// lower-case mapping (utf8proc), hex, base64 and plain splitting.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvo::text {

// Unicode white space (the White_Space property).
bool is_unicode_space(char32_t c);
// Trims Unicode white space at both ends (ASCII fast path).
std::string_view trim(std::string_view s);
std::string_view trim_start(std::string_view s);
std::string_view trim_end(std::string_view s);
bool is_blank(std::string_view s);

bool is_valid_utf8(std::string_view s);
// Invalid sequences replaced by U+FFFD.
std::string utf8_lossy(std::string_view s);
// Decodes UTF-8 into code points; invalid bytes become U+FFFD.
std::vector<char32_t> decode_utf8(std::string_view s);
void append_utf8(std::string& out, char32_t c);
// Number of UTF-16 code units of a UTF-8 text.
std::size_t utf16_length(std::string_view s);

std::string nfc(std::string_view s);
// A Unicode letter or number (the "alphanumeric" of file and folder name rules): the letter and
// number categories and the marks that are alphabetic in their scripts (vowel signs, points), not
// the general combining diacritics or variation selectors.
bool is_alphanumeric(char32_t c);
// Full Unicode lower-casing (utf8proc's mapping plus U+0130 and the final sigma).
std::string to_lower(std::string_view s);
std::string ascii_lower(std::string_view s);
bool is_ascii(std::string_view s);

bool starts_with(std::string_view s, std::string_view prefix);
bool ends_with(std::string_view s, std::string_view suffix);
std::vector<std::string> split(std::string_view s, char sep);
std::string join(const std::vector<std::string>& parts, std::string_view sep);
std::string replace_all(std::string s, std::string_view from, std::string_view to);

// A value as messages show it: in double quotes; quotes, backslashes and control characters escaped
// with a backslash (\n, \r, \t, \0, otherwise \u{hex}).
std::string debug_quoted(std::string_view s);

std::string hex_lower(const void* data, std::size_t n);

// Percent-encoding: every byte other than ASCII letters, digits, "-", "_", "~" and the characters
// of `also_keep` becomes "%XX" (upper-case hex).
std::string percent_encode(std::string_view value, std::string_view also_keep = {});
std::string base64_encode(std::string_view bytes, bool url_safe = false, bool pad = true);
std::optional<std::string> base64_decode(std::string_view text, bool url_safe = false);

// A decimal signed 32-bit integer: optional "+" or "-", digits only, no overflow.
std::optional<std::int32_t> parse_i32(std::string_view s);
// A decimal unsigned 64-bit integer: optional "+", digits only, no overflow.
std::optional<std::uint64_t> parse_u64(std::string_view s);

}  // namespace halvo::text
