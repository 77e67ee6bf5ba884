// halvo-fake-services: the loopback fakes of the cloud and the identity provider as one program,
// for end-to-end tests and for trying the application without the real services. Prints one JSON
// line with the base addresses and the seeded person, then serves until standard input closes.
//   halvo-fake-services [--user-id ID] [--email E] [--first-name F] [--last-name L] [--org ORG]
// Point the application at it with HALVO_UNSAFE_ENV=1, CLOUD_URL and WORKOS_API_URL.
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "fakes/cloud/fake_cloud.hpp"
#include "fakes/identity/fake_identity.hpp"

int main(int argc, char** argv) {
    halvo::fakes::IdentityUser user{"user_e2e", "ana@example.test", "Ana", "Lima", {"org_e2e"}};
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string flag = argv[i], value = argv[i + 1];
        if (flag == "--user-id")
            user.id = value;
        else if (flag == "--email")
            user.email = value;
        else if (flag == "--first-name")
            user.first_name = value;
        else if (flag == "--last-name")
            user.last_name = value;
        else if (flag == "--org")
            user.orgs = {value};
        else {
            std::cerr << "halvo-fake-services: unknown option " << flag << "\n";
            return 2;
        }
    }
    halvo::fakes::FakeCloud cloud;
    halvo::fakes::FakeIdentity identity;
    identity.add_user(user);
    identity.sign_in_as(
        user.id, user.orgs.empty() ? std::nullopt : std::optional<std::string>(user.orgs.front()));
    // The organisations of the signed-in person, as the cloud answers after sign-in.
    cloud.on("POST", "/me/resolve-org",
             halvo::fakes::Answer::json(200, nlohmann::json(user.orgs).dump()));
    nlohmann::json line = {{"cloud", cloud.base_url()},
                           {"identity", identity.base_url()},
                           {"user", {{"id", user.id}, {"email", user.email}, {"orgs", user.orgs}}}};
    std::cout << line.dump() << std::endl;
    // Serves until the parent closes our standard input (or goes away).
    char buf[256];
    while (std::fread(buf, 1, sizeof buf, stdin) > 0) {
    }
    return 0;
}
