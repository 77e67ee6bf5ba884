// The person ownership predicate: the SQL condition that person-scoped queries embed to tell which
// local rows belong to one signed-in person, placing rows written before owners were kept by time.
#pragma once

#include <string>
#include <string_view>

namespace halvo::spaces {

// `owned_sql_at`: the predicate for the owned table (or alias) `qualifier`, the person's WorkOS
// user id bound to the placeholder `person_param` ("$2") and the row's time column. A row is the
// person's when they own it, or when it has no owner, the person is in `users`, and nobody else
// had arrived on this computer by the later of the row's time and the first arrival. The three
// texts are fixed by the calling code and inserted verbatim; an empty qualifier is a programming
// error (std::logic_error "owned_sql needs a qualifier").
std::string owned_sql_at(std::string_view qualifier, std::string_view person_param,
                         std::string_view time_column);

// `owned_sql`: `owned_sql_at` with the time column `created_at`.
std::string owned_sql(std::string_view qualifier, std::string_view person_param);

}  // namespace halvo::spaces
