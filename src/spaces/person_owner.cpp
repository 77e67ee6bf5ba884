// The person ownership predicate as SQL text.
#include "spaces/person_owner.hpp"

#include <stdexcept>

namespace halvo::spaces {

std::string owned_sql_at(std::string_view q, std::string_view p, std::string_view c) {
    if (q.empty()) throw std::logic_error("owned_sql needs a qualifier");
    std::string out;
    out.reserve(320);
    out.append("(").append(q).append(".");
    out.append("owner_workos_user_id = ").append(p);
    out.append(" or (").append(q).append(".");
    out.append(
           "owner_workos_user_id is null and exists(select 1 from users where workos_user_id = ")
        .append(p);
    out.append(") and not exists(select 1 from users u where u.workos_user_id <> ").append(p);
    out.append(" and u.created_at <= greatest(").append(q).append(".").append(c);
    out.append(", (select min(f.created_at) from users f where f.workos_user_id is not null)))))");
    return out;
}

std::string owned_sql(std::string_view qualifier, std::string_view person_param) {
    return owned_sql_at(qualifier, person_param, "created_at");
}

}  // namespace halvo::spaces
