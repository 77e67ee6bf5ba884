// The fake's wiki preferences store: a null view member keeps the stored value, `open` false
// removes a path, a rekey moves a folder and everything below it, recent keeps 30 distinct entries
// newest first, favourites replace a Space's list.
#include "fakes/cloud/wiki_prefs_routes.hpp"

#include <nlohmann/json.hpp>

namespace halvo::fakes {
namespace {

using nlohmann::json;

json& object_member(json& rec, const char* key) {
    if (!rec.contains(key) || !rec[key].is_object()) rec[key] = json::object();
    return rec[key];
}

}  // namespace

WikiPrefsRoutes::WikiPrefsRoutes(FakeCloud& cloud) {
    cloud.handle("*", "/me/wiki-prefs", [this](const LoggedRequest& req) { return answer(req); });
}

std::string WikiPrefsRoutes::record() const {
    std::lock_guard lk(mu_);
    return record_;
}

void WikiPrefsRoutes::set_record(const std::string& text) {
    std::lock_guard lk(mu_);
    record_ = json::parse(text).dump();
}

Answer WikiPrefsRoutes::answer(const LoggedRequest& req) {
    std::lock_guard lk(mu_);
    if (req.target == "/me/wiki-prefs") {
        if (req.method != "GET") return Answer::json(405, R"({"error":"method"})");
        return Answer::json(200, record_);
    }
    const std::string prefix = "/me/wiki-prefs/";
    if (req.target.rfind(prefix, 0) != 0) return Answer::json(404, R"({"error":"not found"})");
    auto rest = req.target.substr(prefix.size());
    auto slash = rest.find('/');
    if (slash == std::string::npos) return Answer::json(404, R"({"error":"not found"})");
    const auto space = rest.substr(0, slash);
    const auto suffix = rest.substr(slash);
    json rec = json::parse(record_);
    json body = json::parse(req.body.empty() ? "null" : req.body, nullptr, false);
    if (!body.is_object()) return Answer::json(400, R"({"error":"body"})");
    json reply = json::object();
    if (req.method == "PATCH" && suffix == "/view") {
        auto& view = object_member(rec, "view")[space];
        if (!view.is_object()) view = json::object();
        for (const char* key : {"sortMode", "driveLayout"})
            if (body.contains(key) && !body[key].is_null()) view[key] = body[key];
        reply = view;
    } else if (req.method == "PUT" && suffix == "/expanded") {
        auto& paths = object_member(rec, "expanded")[space];
        if (!paths.is_array()) paths = json::array();
        json kept = json::array();
        for (const auto& p : paths)
            if (p != body["path"]) kept.push_back(p);
        if (body["open"] == true) kept.push_back(body["path"]);
        paths = kept;
    } else if (req.method == "POST" && suffix == "/expanded/rekey") {
        const std::string from = body.value("from", ""), to = body.value("to", "");
        auto& paths = object_member(rec, "expanded")[space];
        if (!paths.is_array()) paths = json::array();
        if (!from.empty() && to.rfind(from + "/", 0) != 0)
            for (auto& p : paths) {
                const std::string s = p.get<std::string>();
                if (s == from || s.rfind(from + "/", 0) == 0) p = to + s.substr(from.size());
            }
    } else if (req.method == "POST" && suffix == "/recent") {
        if (!rec.contains("recent") || !rec["recent"].is_array()) rec["recent"] = json::array();
        json list = json::array();
        list.push_back(
            {{"projectId", space},
             {"relPath", body["relPath"]},
             {"openedAt", "2026-12-17T00:00:" + std::to_string(10 + ++stamp_ % 50) + "Z"}});
        for (const auto& r : rec["recent"])
            if (list.size() < 30 && (r["projectId"] != space || r["relPath"] != body["relPath"]))
                list.push_back(r);
        rec["recent"] = list;
    } else if (req.method == "PATCH" && suffix == "/space") {
        object_member(rec, "spaces")[space] = body["expanded"];
    } else if (req.method == "PUT" && suffix == "/favorites") {
        object_member(rec, "favorites")[space] = body["keys"];
    } else {
        return Answer::json(404, R"({"error":"not found"})");
    }
    record_ = rec.dump();
    return Answer::json(200, reply.dump());
}

}  // namespace halvo::fakes
