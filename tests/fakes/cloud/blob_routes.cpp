// The blob routes of the fake cloud: request bodies read with nlohmann, answers made from the
// object store's presigned URLs and the test's scripted repair list.
#include "fakes/cloud/blob_routes.hpp"

#include <nlohmann/json.hpp>

#include "core/text.hpp"

namespace halvo::fakes {

BlobRoutes::BlobRoutes(FakeCloud& cloud, FakeObjectStore& store) : store_(store) {
    cloud.handle("*", "/blobs/", [this](const LoggedRequest& req) { return answer(req); });
    cloud.handle("GET", "/attachments/", [this](const LoggedRequest& req) { return answer(req); });
}

void BlobRoutes::set_array_form(bool on) {
    std::lock_guard lk(mu_);
    array_form_ = on;
}

void BlobRoutes::set_checksum(bool on) {
    std::lock_guard lk(mu_);
    checksum_ = on;
}

void BlobRoutes::owe(const std::string& space, const std::string& sha256) {
    std::lock_guard lk(mu_);
    owed_[space].push_back(sha256);
}

std::vector<std::string> BlobRoutes::reported(const std::string& space) const {
    std::lock_guard lk(mu_);
    auto it = reported_.find(space);
    return it == reported_.end() ? std::vector<std::string>{} : it->second;
}

void BlobRoutes::set_attachment(const std::string& id, std::string bytes,
                                std::string content_type) {
    std::lock_guard lk(mu_);
    attachments_[id] = {std::move(bytes), std::move(content_type)};
}

Answer BlobRoutes::answer(const LoggedRequest& req) {
    auto parts = text::split(req.target.substr(0, req.target.find('?')), '/');
    // "", "attachments", id
    if (parts.size() == 3 && parts[1] == "attachments") {
        std::lock_guard lk(mu_);
        auto it = attachments_.find(parts[2]);
        if (it == attachments_.end())
            return Answer::json(404, R"({"message":"no such attachment"})");
        Answer a;
        a.status = 200;
        a.body = it->second.first;
        a.content_type = it->second.second;
        return a;
    }
    // "", "blobs", space, route
    if (parts.size() != 4) return Answer::json(404, R"({"message":"no such blob route"})");
    const std::string& space = parts[2];
    const std::string& route = parts[3];
    nlohmann::json body;
    if (!req.body.empty()) {
        body = nlohmann::json::parse(req.body, nullptr, false);
        if (body.is_discarded() || !body.is_object())
            return Answer::json(400, R"({"message":"bad body"})");
    }
    auto sha = body.is_object() && body.contains("sha256") && body["sha256"].is_string()
                   ? body["sha256"].get<std::string>()
                   : std::string();
    std::lock_guard lk(mu_);
    if (route == "uploads" && req.method == "POST") {
        if (sha.size() != 64) return Answer::json(400, R"({"message":"bad sha256"})");
        bool exists = store_.has(sha);
        bool checksum = checksum_ && body.value("checksum", false);
        nlohmann::json url =
            exists ? nlohmann::json(nullptr) : nlohmann::json(store_.presign_put(sha));
        nlohmann::json out =
            array_form_ ? nlohmann::json::array({url, exists, checksum})
                        : nlohmann::json{{"url", url}, {"exists", exists}, {"checksum", checksum}};
        return Answer::json(200, out.dump());
    }
    if (route == "downloads" && req.method == "POST") {
        if (sha.size() != 64) return Answer::json(400, R"({"message":"bad sha256"})");
        return Answer::json(200, nlohmann::json{{"url", store_.presign_get(sha)}}.dump());
    }
    if (route == "repairs" && req.method == "POST") {
        if (sha.size() != 64) return Answer::json(400, R"({"message":"bad sha256"})");
        reported_[space].push_back(sha);
        return Answer::json(200, R"({"status":"queued"})");
    }
    if (route == "repairs" && req.method == "GET")
        return Answer::json(200, nlohmann::json{{"sha256", owed_[space]}}.dump());
    return Answer::json(404, R"({"message":"no such blob route"})");
}

}  // namespace halvo::fakes
