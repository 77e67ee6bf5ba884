// The fingerprint of a team's grant set.
#include "records/capabilities.hpp"

#include <algorithm>

#include "core/hash.hpp"

namespace halvo::records {

std::string compute_grants_hash(const std::vector<TeamGrant>& grants) {
    std::vector<std::string> texts;
    texts.reserve(grants.size());
    for (const auto& g : grants) texts.push_back(g.kind + ":" + g.label);
    std::sort(texts.begin(), texts.end());
    std::string input;
    for (const auto& t : texts) {
        input += t;
        input.push_back('\0');
    }
    return hash::sha256_hex(input);
}

}  // namespace halvo::records
