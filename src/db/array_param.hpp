// One-dimensional array parameters in PostgreSQL's text form, for statements that bind a whole list
// as one value ("where id = any($1)"): every element is quoted, so no element can split the array.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/ids.hpp"

namespace halvo::db {

// {"a","b \"c\""}: each element double-quoted with '"' and '\' escaped; {} for an empty list.
std::string array_literal(const std::vector<std::string>& items);
std::string array_literal(const std::vector<Uuid>& ids);
// The same, with an absent element written as an unquoted NULL.
std::string array_literal(const std::vector<std::optional<std::string>>& items);

}  // namespace halvo::db
