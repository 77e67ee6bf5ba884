// The maintenance pass, the inline-image migration and the daily task.
#include "maintenance/maintenance.hpp"

#include <ctime>
#include <nlohmann/json.hpp>

#include "core/log.hpp"
#include "core/text.hpp"

namespace halvo::maintenance {
namespace {

std::shared_ptr<spdlog::logger> logger() {
    return log::get("halvo_lib::maintenance");
}

// The error followed by its chain of causes, each after ": ".
std::string chain_of(const std::exception& e) {
    return display_chain(e);
}

// Standard Base64 with canonical padding and no white space; nothing otherwise.
std::optional<std::string> strict_base64(std::string_view data) {
    if (data.size() % 4 != 0) return std::nullopt;
    auto decoded = text::base64_decode(data);
    if (!decoded || text::base64_encode(*decoded) != data) return std::nullopt;
    return decoded;
}

// The texts of a JSON array of strings; throws when an element is not a string.
std::vector<std::string> string_list_from_json(const nlohmann::json& value) {
    std::vector<std::string> out;
    for (const auto& v : value) out.push_back(v.get<std::string>());
    return out;
}

std::vector<std::string> string_list_at(const nlohmann::json& payload, const char* key) {
    auto it = payload.find(key);
    if (it == payload.end()) return {};
    if (!it->is_array()) throw Error(std::string(key) + " is not a list of texts");
    return string_list_from_json(*it);
}

}  // namespace

std::string image_extension(std::string_view header) {
    auto has = [&](std::string_view s) { return header.find(s) != std::string_view::npos; };
    if (has("jpeg") || has("jpg")) return "jpg";
    if (has("gif")) return "gif";
    if (has("webp")) return "webp";
    return "png";
}

std::string retention_cutoff(Clock::SysTime now) {
    auto t = std::chrono::system_clock::to_time_t(
        std::chrono::time_point_cast<std::chrono::seconds>(now - kChannelRetention));
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
    return buf;
}

std::string save_migrated_image(const db::Pool& pool, UploadStore* store,
                                const std::optional<Uuid>& home_project,
                                const std::optional<Uuid>& workspace, const std::string& file_name,
                                const std::string& bytes) {
    if (!home_project && !workspace) throw Error("thread belongs to no project or workspace");
    if (!store) throw Error("the upload store is not available");
    std::string path;
    if (home_project) {
        path = store->save_upload(pool, *home_project, file_name, bytes);
    } else {
        auto space = store->find_personal_space(pool, *workspace);
        if (!space) space = store->personal_space_storage(pool, *workspace);
        path = store->save_upload_in_space(pool, *space, file_name, bytes);
    }
    return text::utf8_lossy(path);
}

std::uint64_t migrate_inline_images(const db::Pool& pool, UploadStore* store) {
    auto rows = pool.query(
        "select e.id, e.payload, t.home_project_id, t.workspace_id from agent_events e join "
        "agent_threads t on "
        "t.id = e.thread_id where e.kind = 'userMessage' and jsonb_array_length(coalesce(e.payload "
        "-> 'images', "
        "'[]'::jsonb)) > 0 order by e.id");
    if (rows.empty()) return 0;
    logger()->info(
        "maintenance: {} transcript event(s) still carry inline images — migrating them to files",
        rows.size());
    std::uint64_t rewritten = 0;
    for (const auto& row : rows) {
        auto id = row.int64("id");
        auto home = row.opt_uuid("home_project_id");
        auto workspace = row.opt_uuid("workspace_id");
        std::vector<std::string> images, paths;
        try {
            auto payload = nlohmann::json::parse(row.json("payload"));
            images = string_list_at(payload, "images");
            paths = string_list_at(payload, "imagePaths");
        } catch (const std::exception&) {
            // Never written by this system; left as it is rather than guessed at.
            logger()->warn(
                "maintenance: event {} has image lists that are not lists of texts; left unchanged",
                id);
            continue;
        }
        bool failed = false;
        for (std::size_t i = 0; i < images.size() && !failed; ++i) {
            const auto& image = images[i];
            auto comma = image.find(',');
            if (comma == std::string::npos) continue;
            auto header = std::string_view(image).substr(0, comma);
            auto bytes = strict_base64(std::string_view(image).substr(comma + 1));
            if (!bytes) continue;
            auto name = fmt::format("image-{}-{}.{}", id, i + 1, image_extension(header));
            try {
                paths.push_back(save_migrated_image(pool, store, home, workspace, name, *bytes));
            } catch (const std::exception& e) {
                logger()->warn("maintenance: event {} image {} not migrated: {}", id, i,
                               chain_of(e));
                failed = true;
            }
        }
        if (failed) continue;
        pool.execute(
            "update agent_events set payload = jsonb_set(jsonb_set(payload, '{imagePaths}', $2), "
            "'{images}', "
            "'[]'::jsonb) where id = $1",
            {id, db::Json{nlohmann::json(paths).dump()}});
        ++rewritten;
    }
    return rewritten;
}

PassResult maintenance_pass(const db::Pool& pool, UploadStore* store, Clock& clock) {
    PassResult result;
    auto cutoff = retention_cutoff(clock.now());
    result.deleted_cache_rows =
        pool.execute("delete from channel_messages_cache where created_at < $1", {cutoff});
    pool.execute("vacuum (analyze) channel_messages_cache");
    try {
        result.rewritten_events = migrate_inline_images(pool, store);
    } catch (const std::exception& e) {
        logger()->warn("maintenance: inline-image migration failed: {}", chain_of(e));
        result.rewritten_events = 0;
    }
    if (result.rewritten_events > 0) {
        pool.execute("vacuum (analyze) agent_events");
        logger()->info("maintenance: moved the images of {} transcript event(s) to files",
                       result.rewritten_events);
    }
    if (result.deleted_cache_rows > 0)
        logger()->info("maintenance: pruned {} channel cache rows older than {}d",
                       result.deleted_cache_rows, kChannelRetention.count() / 86'400);
    return result;
}

void maintenance_task(db::Pool pool, std::shared_ptr<UploadStore> store, Clock& clock,
                      CancellationToken token) {
    if (!clock.sleep_for(kFirstDelay, token)) return;
    for (;;) {
        try {
            maintenance_pass(pool, store.get(), clock);
        } catch (const std::exception& e) {
            logger()->warn("maintenance pass failed: {}", chain_of(e));
        }
        if (!clock.sleep_for(kInterval, token)) return;
    }
}

}  // namespace halvo::maintenance
