// The knowledge routine upsert, the machine's time zone, the knowledge layer's start-up step and
// the routine command.
#include "knowledge/knowledge_routine.hpp"

#include <unistd.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "cloud/call.hpp"
#include "context/app_context.hpp"
#include "core/error.hpp"
#include "core/record.hpp"
#include "core/text.hpp"
#include "core/timestamp.hpp"
#include "db/app_state.hpp"
#include "dispatch/args.hpp"
#include "dispatch/registry.hpp"
#include "platform/fs.hpp"
#include "records/agent_status.hpp"
#include "spaces/storage.hpp"

namespace halvo::knowledge {
namespace fs = std::filesystem;

std::optional<std::string> local_time_zone(const fs::path& localtime) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(localtime, ec)) || ec) return std::nullopt;
    const fs::path target = fs::read_symlink(localtime, ec);
    if (ec) return std::nullopt;
    const std::string text = text::utf8_lossy(target.string());
    const auto at = text.find("zoneinfo/");
    if (at == std::string::npos) return std::nullopt;
    std::string zone = text.substr(at + 9);
    if (zone.empty()) return std::nullopt;
    return zone;
}

std::string send_knowledge_routine(cloud::SessionAccess& access, const RoutineRequest& request) {
    return rec::write(
        cloud::cloud_call<nlohmann::json>(access, "PUT", "/knowledge-routine", request));
}

std::string set_knowledge_routine(cloud::SessionAccess& access, const db::Pool& pool,
                                  const spaces::StorageServices& storage_services,
                                  const Uuid& home_project, bool enabled,
                                  std::optional<std::uint8_t> hour) {
    const auto storage = spaces::resolve_home_project_storage(pool, storage_services, home_project);
    const auto row =
        pool.query_one("select project_uid, name from home_projects where id = $1", {home_project});
    RoutineRequest req;
    req.enabled = enabled;
    req.hour = hour;
    req.project_id = storage.space_id;
    req.project_uid = row.text("project_uid");  // a null fails here with the client's message
    req.project_name = row.text("name");
    req.timezone = local_time_zone();
    return send_knowledge_routine(access, req);
}

namespace {

records::KnowledgeSeedState read_state(const fs::path& file) {
    const auto text = platform::read_file(file);
    return text ? records::read_knowledge_seed_state(*text) : records::KnowledgeSeedState{};
}

}  // namespace

void ensure_knowledge_layer(const fs::path& space_folder, const std::optional<Uuid>& home_project,
                            KnowledgeSeeder& seeder, const RoutineRegistrar& register_routine) {
    const fs::path file = space_folder / ".halvo" / "knowledge.json";
    const auto before = read_state(file);
    if (before.seeded && before.task_seeded) return;
    auto state = before;
    if (!state.seeded) seeder.seed(space_folder);
    state.seeded = true;
    if (!state.seeded_at)
        state.seeded_at =
            format_rfc3339_offset(std::chrono::time_point_cast<std::chrono::nanoseconds>(
                std::chrono::system_clock::now()));
    if (!state.task_seeded && home_project) {
        try {
            register_routine(*home_project);
            state.task_seeded = true;
        } catch (const std::exception&) {
            // Not registered this time: the next session launch in this Space tries again.
        }
    }
    if (state.seeded != before.seeded || state.task_seeded != before.task_seeded) {
        fs::create_directories(file.parent_path());
        platform::write_file_atomic(file, records::write_knowledge_seed_state(state));
    }
}

namespace {

std::string knowledge_routine_set(dispatch::Call& c) {
    const auto home = dispatch::json_field<Uuid>(c, "homeProjectId");
    const auto enabled = dispatch::json_field<bool>(c, "enabled");
    const auto hour = dispatch::json_field<std::optional<std::uint8_t>>(c, "hour");
    return set_knowledge_routine(
        *c.context().cloud_session.need(c), c.context().index.need(c)->pool,
        spaces::services_or_none(c.context().storage.get()), home, enabled, hour);
}

}  // namespace

void register_commands(dispatch::Registry& registry) {
    registry.add("knowledge_routine_set", &knowledge_routine_set);
}

}  // namespace halvo::knowledge
