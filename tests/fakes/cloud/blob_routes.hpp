// The blob routes of the fake cloud, backed by the object-storage fake: presigned uploads (in the
// object or the array answer form) and downloads, the repair list a Space owes and the reports it
// received, and chat attachments by id.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fakes/cloud/fake_cloud.hpp"
#include "fakes/object_store/fake_object_store.hpp"

namespace halvo::fakes {

class BlobRoutes {
  public:
    // Installs "/blobs/{space}/uploads", "/downloads", "/repairs" (POST and GET) and
    // "/attachments/{id}" on `cloud`; objects are keyed by their digest in `store`.
    BlobRoutes(FakeCloud& cloud, FakeObjectStore& store);

    // The uploads answer as the array [url, exists, checksum] instead of an object.
    void set_array_form(bool on);
    // Whether an upload answer asks for the checksum header (when the request offered one).
    void set_checksum(bool on);
    // The digests GET "/blobs/{space}/repairs" lists for the Space.
    void owe(const std::string& space, const std::string& sha256);
    // The digests POST "/blobs/{space}/repairs" reported, in order.
    std::vector<std::string> reported(const std::string& space) const;
    // An attachment GET "/attachments/{id}" answers with.
    void set_attachment(const std::string& id, std::string bytes,
                        std::string content_type = "application/octet-stream");

  private:
    Answer answer(const LoggedRequest& req);

    FakeObjectStore& store_;
    mutable std::mutex mu_;
    bool array_form_ = false;
    bool checksum_ = true;
    std::map<std::string, std::vector<std::string>> owed_, reported_;
    std::map<std::string, std::pair<std::string, std::string>> attachments_;
};

}  // namespace halvo::fakes
