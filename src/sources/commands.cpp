// `project_import_external_file`: one file from anywhere on the local disk copied into a home
// project's uploads on behalf of an agent conversation, which is told about both ends of the copy.
#include "sources/commands.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "agent/events.hpp"
#include "agent/guards.hpp"
#include "context/app_context.hpp"
#include "core/error.hpp"
#include "core/record.hpp"
#include "db/app_state.hpp"
#include "dispatch/args.hpp"
#include "platform/fs.hpp"
#include "records/upload_location.hpp"
#include "wiki/upload_steps.hpp"
#include "wiki/uploads.hpp"

namespace halvo::sources::cmd {

using namespace halvo::dispatch;

namespace {

// The file is read into memory whole: this bounds what one import holds.
constexpr std::uint64_t kMaxImportBytes = 104'857'600;

constexpr const char* kCannotAdd = "That file can't be added.";
constexpr const char* kTooLarge = "That file is too large to add here (100 MB max).";

[[noreturn]] void fail_os(int err) {
    throw Error(std::strerror(err));
}

// The final component of an absolute path; none for a path that ends in a separator, "." or "..".
std::optional<std::string> final_name(const std::string& path) {
    auto name = path.substr(path.rfind('/') + 1);
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    return name;
}

// The bytes of the regular file at `path`, examined before they are read: only an absolute path
// naming a regular file itself (not a link to one) with a final name, at most 100 MiB.
std::string read_outside_file(const std::string& path) {
    // A NUL would end the name the system sees before the name given here ends.
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos)
        throw Error(kCannotAdd);
    struct stat own {};
    if (::lstat(path.c_str(), &own) != 0 || !S_ISREG(own.st_mode)) throw Error(kCannotAdd);
    if (!final_name(path)) throw Error(kCannotAdd);

    // Opened without following a final link, so the entry read is the one examined; the size is
    // taken from the open file.
    platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!fd) {
        if (errno == ELOOP) throw Error(kCannotAdd);
        fail_os(errno);
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) fail_os(errno);
    if (!S_ISREG(st.st_mode)) throw Error(kCannotAdd);
    if (static_cast<std::uint64_t>(st.st_size) > kMaxImportBytes) throw Error(kTooLarge);

    // A file that grows while it is read is still held to the limit.
    auto bytes = platform::read_regular_fd(fd.get(), kMaxImportBytes);
    if (!bytes) fail_os(errno);
    if (bytes->size() > kMaxImportBytes) throw Error(kTooLarge);
    return std::move(*bytes);
}

records::AgentEvent asset_event(const char* action, std::string target) {
    return {records::event::AssetTouched{
        std::nullopt, records::AssetRef{"file", action, std::move(target), std::nullopt, "mcp"}}};
}

}  // namespace

std::string project_import_external_file(Call& c) {
    auto state = c.context().index.need(c);
    auto home_project_id = json_field<Uuid>(c, "homeProjectId");
    auto thread_id = json_field<std::string>(c, "threadId");
    auto abs_path = json_field<std::string>(c, "absPath");

    agent::ensure_thread_visible(state->pool, thread_id);
    auto bytes = read_outside_file(abs_path);
    auto saved = wiki::save_upload(state->pool, spaces::services_or_none(c.context().storage.get()),
                                   home_project_id, *final_name(abs_path), bytes);
    wiki::emit_file_changed(c.app(), saved.space_id, saved.space_rel_path);
    agent::persist_thread_event(state->pool, c.app(), thread_id, asset_event("imported", abs_path));
    agent::persist_thread_event(state->pool, c.app(), thread_id,
                                asset_event("created", saved.absolute_path.string()));
    return rec::write(records::UploadLocation{saved.space_id, saved.space_rel_path});
}

}  // namespace halvo::sources::cmd

namespace halvo::sources {

void register_commands(dispatch::Registry& registry) {
    registry.add("project_import_external_file", &cmd::project_import_external_file);
}

}  // namespace halvo::sources
