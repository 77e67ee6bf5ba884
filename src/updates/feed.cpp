// Reading the release feed.
#include "updates/feed.hpp"

#include <nlohmann/json.hpp>

#include "core/error.hpp"

namespace halvo::updates {
namespace {

using json = nlohmann::json;

std::optional<std::string> optional_text(const json& obj, const char* key) {
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return std::nullopt;
    if (!it->is_string())
        throw Error(std::string("the release feed's `") + key + "` is not a text");
    return it->get<std::string>();
}

// url and signature of one package entry; nothing when the entry names neither.
std::optional<std::pair<std::string, std::string>> package_of(const json& entry,
                                                              const std::string& where) {
    auto url = optional_text(entry, "url");
    auto signature = optional_text(entry, "signature");
    if (!url && !signature) return std::nullopt;
    if (!url || url->empty()) throw Error("the release feed's package " + where + " has no url");
    if (!signature || signature->empty())
        throw Error("the release feed's package " + where + " has no signature");
    return std::make_pair(*url, *signature);
}

}  // namespace

std::string platform_key() {
#if defined(__x86_64__)
    const char* arch = "x86_64";
#elif defined(__aarch64__)
    const char* arch = "aarch64";
#elif defined(__i386__)
    const char* arch = "i686";
#else
    const char* arch = "unknown";
#endif
    return std::string("linux-") + arch;
}

Release parse_release_feed(std::string_view json_text, const std::string& platform) {
    json doc;
    try {
        doc = json::parse(json_text);
    } catch (const json::exception& e) {
        throw Error(std::string("the release feed is not JSON: ") + e.what());
    }
    if (!doc.is_object()) throw Error("the release feed is not a JSON object");
    Release r;
    auto version = optional_text(doc, "version");
    if (!version || version->empty()) throw Error("the release feed names no version");
    r.version = *version;
    r.notes = optional_text(doc, "notes");
    r.pub_date = optional_text(doc, "pub_date");
    std::optional<std::pair<std::string, std::string>> package;
    if (auto it = doc.find("platforms"); it != doc.end() && !it->is_null()) {
        if (!it->is_object()) throw Error("the release feed's `platforms` is not an object");
        if (auto entry = it->find(platform); entry != it->end()) {
            if (!entry->is_object())
                throw Error("the release feed's entry for " + platform + " is not an object");
            package = package_of(*entry, "for " + platform);
        }
    }
    if (!package) package = package_of(doc, "of the release");
    if (!package) throw Error("the release feed offers no package for " + platform);
    r.url = package->first;
    r.signature = package->second;
    return r;
}

}  // namespace halvo::updates
