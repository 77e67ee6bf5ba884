// One-dimensional array parameters in PostgreSQL's text form, for statements that bind a whole list
// as one value ("where id = any($1)"): every element is quoted, so no element can split the array.
#pragma once

#include <string>
#include <vector>

#include "core/ids.hpp"

namespace halvo::db {

// {"a","b \"c\""}: each element double-quoted with '"' and '\' escaped; {} for an empty list.
std::string array_literal(const std::vector<std::string>& items);
std::string array_literal(const std::vector<Uuid>& ids);

}  // namespace halvo::db
