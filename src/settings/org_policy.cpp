// Organisation policy cache. The file is replaced atomically and its read-modify-write runs under
// one process-wide lock, so a store can neither tear the file nor drop another store's member.
#include "settings/org_policy.hpp"

#include <mutex>
#include <nlohmann/json.hpp>

#include "core/error.hpp"
#include "core/log.hpp"
#include "paths/paths.hpp"
#include "platform/fs.hpp"
#include "session/store.hpp"
#include "shell/shell.hpp"

namespace halvo::settings {
namespace {

using json = nlohmann::json;
using ojson = nlohmann::ordered_json;

std::mutex slot_mu;
std::optional<std::pair<std::string, OrgPolicy>> slot;
std::mutex file_mu;

template <class E>
E read_enum(const json& v, const char* key,
            std::initializer_list<std::pair<const char*, E>> values) {
    if (!v.is_string())
        throw Error(std::string("invalid type for `") + key + "`, expected a string");
    auto s = v.get<std::string>();
    for (auto& [name, e] : values)
        if (s == name) return e;
    throw Error(std::string("unknown variant `") + s + "` for `" + key + "`");
}

std::vector<std::string> read_list(const json& v, const char* key) {
    if (!v.is_array())
        throw Error(std::string("invalid type for `") + key + "`, expected a sequence");
    std::vector<std::string> out;
    for (auto& e : v) {
        if (!e.is_string())
            throw Error(std::string("invalid type in `") + key + "`, expected a string");
        out.push_back(e.get<std::string>());
    }
    return out;
}

AgentDefaultField read_field(const json& v, const char* key) {
    if (!v.is_object())
        throw Error(std::string("invalid type for `") + key + "`, expected an object");
    AgentDefaultField f;
    if (auto it = v.find("value"); it != v.end() && !it->is_null()) {
        if (!it->is_string()) throw Error(std::string("invalid type for `") + key + ".value`");
        f.value = it->get<std::string>();
    }
    if (auto it = v.find("locked"); it != v.end()) {
        if (!it->is_boolean()) throw Error(std::string("invalid type for `") + key + ".locked`");
        f.locked = it->get<bool>();
    }
    return f;
}

ojson field_json(const AgentDefaultField& f) {
    ojson o;
    o["value"] = f.value ? ojson(*f.value) : ojson(nullptr);
    o["locked"] = f.locked;
    return o;
}

std::map<std::string, OrgPolicy> parse_cache(const std::string& text) {
    auto v = json::parse(text);
    if (!v.is_object()) throw Error("policy cache is not an object");
    std::map<std::string, OrgPolicy> out;
    for (auto& [k, p] : v.items()) out[k] = org_policy_from_json(p);
    return out;
}

std::optional<std::map<std::string, OrgPolicy>> read_cache_file(const std::filesystem::path& file) {
    auto text = platform::read_file(file);
    if (!text) return std::nullopt;
    try {
        return parse_cache(*text);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

ojson org_policy_to_json(const OrgPolicy& p) {
    static const char* postures[] = {"members_choose", "full_access", "sandboxed"};
    ojson o;
    o["posture"] = postures[static_cast<int>(p.posture)];
    o["escalation"] = p.escalation == Escalation::locked ? "locked" : "members_can_approve";
    o["require_sandbox"] = p.require_sandbox;
    o["allowed_domains"] = p.allowed_domains;
    o["allow_write_paths"] = p.allow_write_paths;
    o["allowed_engines"] = p.allowed_engines;
    ojson d;
    d["engine"] = field_json(p.agent_defaults.engine);
    d["model"] = field_json(p.agent_defaults.model);
    d["mode"] = field_json(p.agent_defaults.mode);
    d["effort"] = field_json(p.agent_defaults.effort);
    o["agent_defaults"] = std::move(d);
    return o;
}

OrgPolicy org_policy_from_json(const json& v) {
    if (!v.is_object()) throw Error("invalid type: expected struct OrgPolicy");
    OrgPolicy p;
    if (auto it = v.find("posture"); it != v.end())
        p.posture = read_enum<OrgPosture>(*it, "posture",
                                          {{"members_choose", OrgPosture::members_choose},
                                           {"full_access", OrgPosture::full_access},
                                           {"sandboxed", OrgPosture::sandboxed}});
    if (auto it = v.find("escalation"); it != v.end())
        p.escalation =
            read_enum<Escalation>(*it, "escalation",
                                  {{"members_can_approve", Escalation::members_can_approve},
                                   {"locked", Escalation::locked}});
    if (auto it = v.find("require_sandbox"); it != v.end()) {
        if (!it->is_boolean())
            throw Error("invalid type for `require_sandbox`, expected a boolean");
        p.require_sandbox = it->get<bool>();
    }
    if (auto it = v.find("allowed_domains"); it != v.end())
        p.allowed_domains = read_list(*it, "allowed_domains");
    if (auto it = v.find("allow_write_paths"); it != v.end())
        p.allow_write_paths = read_list(*it, "allow_write_paths");
    if (auto it = v.find("allowed_engines"); it != v.end())
        p.allowed_engines = read_list(*it, "allowed_engines");
    if (auto it = v.find("agent_defaults"); it != v.end()) {
        if (!it->is_object()) throw Error("invalid type for `agent_defaults`, expected an object");
        auto& d = *it;
        if (auto f = d.find("engine"); f != d.end())
            p.agent_defaults.engine = read_field(*f, "engine");
        if (auto f = d.find("model"); f != d.end())
            p.agent_defaults.model = read_field(*f, "model");
        if (auto f = d.find("mode"); f != d.end()) p.agent_defaults.mode = read_field(*f, "mode");
        if (auto f = d.find("effort"); f != d.end())
            p.agent_defaults.effort = read_field(*f, "effort");
    }
    return p;
}

std::string policy_cache_key(const session::Session& s) {
    if (auto org = session::token_org_id(s.access_token)) return "org:" + *org;
    return "user:" + s.user.id;
}

void store_policy_cache(const std::string& key, const OrgPolicy& policy) {
    {
        std::lock_guard lk(slot_mu);
        slot = std::make_pair(key, policy);
    }
    try {
        auto dir = paths::app_data_dir_or_die();
        auto file = dir / kPolicyCacheFile;
        std::lock_guard lk(file_mu);
        auto cache = read_cache_file(file);
        if (!cache) {
            if (std::filesystem::exists(file))
                log::get("halvo_lib::org_policy")
                    ->warn(
                        "org policy: {} is damaged; replacing it with this organisation's policy",
                        file.string());
            cache.emplace();
        }
        if (auto it = cache->find(key); it != cache->end() && it->second == policy) return;
        if (auto app = shell::global_app_handle()) app->emit(kPolicyChangedEvent, "null");
        (*cache)[key] = policy;
        try {
            platform::create_private_dir(dir);
        } catch (const std::exception&) {
        }
        json out = json::object();
        for (auto& [k, p] : *cache) out[k] = org_policy_to_json(p);
        platform::write_file_atomic(file, out.dump(), platform::WriteOptions{.mode = 0600});
    } catch (const std::exception& e) {
        // The slot still holds the policy for this run.
        log::get("halvo_lib::org_policy")
            ->debug("org policy: cache write failed: {}", display_chain(e));
    }
}

OrgPolicy read_policy_cache() {
    std::optional<session::Session> s;
    try {
        s = session::session_store(session::read_active_org())->load();
    } catch (const std::exception&) {
    }
    {
        std::lock_guard lk(slot_mu);
        if (!s) return slot ? slot->second : OrgPolicy{};
    }
    auto key = policy_cache_key(*s);
    {
        std::lock_guard lk(slot_mu);
        if (slot && slot->first == key) return slot->second;
    }
    auto dir = paths::app_data_dir();
    if (!dir) return OrgPolicy{};
    auto cache = read_cache_file(*dir / kPolicyCacheFile);
    if (!cache) return OrgPolicy{};
    auto it = cache->find(key);
    return it == cache->end() ? OrgPolicy{} : it->second;
}

void reset_policy_slot() {
    std::lock_guard lk(slot_mu);
    slot.reset();
}

}  // namespace halvo::settings
