// A home project's knowledge routine in the cloud's scheduler (switched on or off, and its hour),
// and the start-up step that seeds a Space's knowledge layer at its first agent session.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "cloud/session.hpp"
#include "core/ids.hpp"
#include "core/record.hpp"
#include "db/pool.hpp"
#include "spaces/storage.hpp"

namespace halvo::dispatch {
class Registry;
}

namespace halvo::knowledge {

// The request body of the routine's upsert; keys in byte order.
struct RoutineRequest {
    bool enabled = false;
    std::optional<std::uint8_t> hour;
    Uuid project_id;
    std::string project_name, project_uid;
    std::optional<std::string> timezone;
};
HALVO_RECORD(RoutineRequest, HALVO_F("enabled", enabled), HALVO_F("hour", hour),
             HALVO_F("projectId", project_id), HALVO_F("projectName", project_name),
             HALVO_F("projectUid", project_uid), HALVO_F("timezone", timezone))

// The machine's IANA time zone from the target of the link `localtime` (the part after
// "zoneinfo/"); nothing when it is no link, has no such part, or the part is empty.
std::optional<std::string> local_time_zone(
    const std::filesystem::path& localtime = "/etc/localtime");

// Sends the upsert (PUT /knowledge-routine) and returns the cloud's JSON answer as text.
std::string send_knowledge_routine(cloud::SessionAccess& access, const RoutineRequest& request);
// Resolves the home project's storage Space and its row, then sends the upsert.
std::string set_knowledge_routine(cloud::SessionAccess& access, const db::Pool& pool,
                                  const spaces::StorageServices& storage_services,
                                  const Uuid& home_project, bool enabled,
                                  std::optional<std::uint8_t> hour);

// What seeding the knowledge layer needs of the agent-context side: the knowledge types, then the
// Knowledge folders and their log, in the Space folder. The session launcher wires the real one.
class KnowledgeSeeder {
  public:
    virtual ~KnowledgeSeeder() = default;
    virtual void seed(const std::filesystem::path& space_folder) = 0;
};

// Registers the routine of a home project (enabled, no hour); throws on failure.
using RoutineRegistrar = std::function<void(const Uuid& home_project)>;

// Seeds the layer the first time, registers the routine until that has once succeeded from this
// machine, and keeps the state in `.halvo/knowledge.json`. Throws when seeding or writing the
// state fails (the launcher goes on without it).
void ensure_knowledge_layer(const std::filesystem::path& space_folder,
                            const std::optional<Uuid>& home_project, KnowledgeSeeder& seeder,
                            const RoutineRegistrar& register_routine);

void register_commands(dispatch::Registry& registry);

}  // namespace halvo::knowledge
