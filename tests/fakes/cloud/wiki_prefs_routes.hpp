// The wiki preferences routes of the fake cloud: one user's record kept in memory, GET
// "/me/wiki-prefs" and the writes below "/me/wiki-prefs/{spaceId}" applied by the rules the front
// end's store mirrors.
#pragma once

#include <mutex>
#include <string>

#include "fakes/cloud/fake_cloud.hpp"

namespace halvo::fakes {

class WikiPrefsRoutes {
  public:
    // Installs the routes on `cloud` (exact scripts on the same targets still answer first).
    explicit WikiPrefsRoutes(FakeCloud& cloud);

    // The stored record as JSON text (keys sorted); `set_record` replaces it.
    std::string record() const;
    void set_record(const std::string& json);

  private:
    Answer answer(const LoggedRequest& req);

    mutable std::mutex mu_;
    std::string record_ = "{}";
    int stamp_ = 0;
};

}  // namespace halvo::fakes
