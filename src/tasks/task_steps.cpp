// The task commands' view of a home project: its cloud uid, its registered storage Space and name.
#include "tasks/task_steps.hpp"

#include "copy/language.hpp"
#include "core/error.hpp"
#include "dispatch/error_text.hpp"
#include "spaces/storage.hpp"

namespace halvo::tasks {

using namespace halvo::dispatch;
namespace {

constexpr const char* kShareEn = "Share this project with your workspace to use tasks.";
constexpr const char* kSharePt =
    "Compartilhe este projeto com sua área de trabalho para usar tarefas.";

// Runs one step; its failure becomes an error of the step's display text alone.
template <class F>
auto step(F&& fn) -> decltype(fn()) {
    try {
        return fn();
    } catch (const std::exception& e) {
        throw Error(error_message(e));
    }
}

}  // namespace

TaskProjectIdentity task_project_identity(const db::Pool& pool,
                                          const spaces::StorageServices& storage_services,
                                          const Uuid& home_project_id) {
    Uuid space_id = step([&] {
        return spaces::resolve_home_project_storage(pool, storage_services, home_project_id)
            .space_id;
    });
    auto kind = step([&] {
        return pool.query_opt("select space_kind from projects where id = $1", {space_id});
    });
    // Any kind passes: a Space the reconcile has tagged is registered with the cloud.
    if (!kind || kind->is_null("space_kind"))
        throw Error(copy::ui_speaks_portuguese() ? kSharePt : kShareEn);
    auto home = step([&] {
        return pool.query_one("select project_uid, name from home_projects where id = $1",
                              {home_project_id});
    });
    return TaskProjectIdentity{home.text("project_uid"), space_id, home.text("name")};
}

}  // namespace halvo::tasks
